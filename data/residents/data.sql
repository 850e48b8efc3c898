-- The sample estate and its residents: plain SQL that both the SQLite file
-- and the PostgreSQL server load as it is. Photos are loaded apart.
INSERT INTO sites VALUES ('HAB', 'Habitra Gardens', '海峰花園');
INSERT INTO sites VALUES ('SEA', 'Seaview Court', '海景閣');

INSERT INTO portions VALUES ('P1', 'HAB', 'Phase 1');
INSERT INTO portions VALUES ('P2', 'HAB', 'Phase 2');
INSERT INTO portions VALUES ('S1', 'SEA', 'Seaview "Main" Wing');

INSERT INTO blocks VALUES ('B1', 'P1', 'Block 1');
INSERT INTO blocks VALUES ('B2', 'P1', 'Block 2');
INSERT INTO blocks VALUES ('B3', 'P2', 'Block 3');
INSERT INTO blocks VALUES ('C1', 'S1', 'Tower {C1}');

INSERT INTO floors VALUES ('B1-01', 'B1', '1/F', 1);
INSERT INTO floors VALUES ('B1-02', 'B1', '2/F', 2);
INSERT INTO floors VALUES ('B1-03', 'B1', '3/F', 3);
INSERT INTO floors VALUES ('B2-01', 'B2', '1/F', 1);
INSERT INTO floors VALUES ('C1-21', 'C1', '21/F', 21);

INSERT INTO units VALUES ('B1-01A', 'B1-01', 'Flat A', 65.5);
INSERT INTO units VALUES ('B1-01B', 'B1-01', 'Flat B', 48.25);
INSERT INTO units VALUES ('B1-02A', 'B1-02', 'Flat A', 65.5);
INSERT INTO units VALUES ('C1-21A', 'C1-21', 'Flat A', 102.75);

INSERT INTO people VALUES ('R0001', 'E1001', 'Chan Tai Man', '陳大文', 'B1-01A', '880000000017', '12345678', '2019-04-01', 250.5, 12, 'Owner');
INSERT INTO people VALUES ('R0002', 'E1002', 'Wong Siu Ling', '黃小玲', 'B1-01B', '880000000024', '87654321', '2021-11-30', 0.1, 0, NULL);
INSERT INTO people VALUES ('R0003', 'E1003', 'Lee Ka Yan', '李嘉欣', 'B1-02A', '880000000031', NULL, '2023-06-15', 1000, 3, 'Tenant; "new"');
INSERT INTO people VALUES ('R0004', 'E1004', 'O''Brien Pat', '白柏德', 'C1-21A', '880000000048', '11112222', '2024-02-29', 75.25, 140, 'No photo on file');
