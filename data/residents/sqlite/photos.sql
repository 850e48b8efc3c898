-- Run from data/residents: readfile() takes the photos beside it.
INSERT INTO photos VALUES ('E1001', readfile('photos/large.png'));
INSERT INTO photos VALUES ('E1002', readfile('photos/small.png'));
INSERT INTO photos VALUES ('E1003', X'FF');
INSERT INTO photos VALUES ('E1004', NULL);
