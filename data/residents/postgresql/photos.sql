-- psql variables small_photo and large_photo hold the photos as hex.
INSERT INTO photos VALUES ('E1001', decode(:'large_photo', 'hex'));
INSERT INTO photos VALUES ('E1002', decode(:'small_photo', 'hex'));
INSERT INTO photos VALUES ('E1003', '\xff'::bytea);
INSERT INTO photos VALUES ('E1004', NULL);
