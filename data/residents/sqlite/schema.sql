-- The resident database as an SQLite file. Dates are ISO text in columns
-- declared DATE; each stored procedure is a row of "procedures".
CREATE TABLE sites (
    site_code TEXT PRIMARY KEY,
    site_name TEXT NOT NULL,
    site_name_chi TEXT NOT NULL
);
CREATE TABLE portions (
    portion_code TEXT PRIMARY KEY,
    site_code TEXT NOT NULL REFERENCES sites(site_code),
    portion_name TEXT NOT NULL
);
CREATE TABLE blocks (
    block_code TEXT PRIMARY KEY,
    portion_code TEXT NOT NULL REFERENCES portions(portion_code),
    block_name TEXT NOT NULL
);
CREATE TABLE floors (
    floor_code TEXT PRIMARY KEY,
    block_code TEXT NOT NULL REFERENCES blocks(block_code),
    floor_name TEXT NOT NULL,
    floor_level INTEGER NOT NULL
);
CREATE TABLE units (
    unit_code TEXT PRIMARY KEY,
    floor_code TEXT NOT NULL REFERENCES floors(floor_code),
    unit_name TEXT NOT NULL,
    area_sqm REAL NOT NULL
);
CREATE TABLE people (
    pid TEXT PRIMARY KEY,
    peye TEXT NOT NULL UNIQUE,
    name_eng TEXT NOT NULL,
    name_chi TEXT NOT NULL,
    unit_code TEXT NOT NULL REFERENCES units(unit_code),
    barcode TEXT NOT NULL UNIQUE,
    octopus_id TEXT UNIQUE,
    joined_on DATE NOT NULL,
    credit REAL NOT NULL,
    visits INTEGER NOT NULL,
    remark TEXT
);
CREATE TABLE photos (
    peye TEXT PRIMARY KEY REFERENCES people(peye),
    photo BLOB
);
CREATE TABLE procedures (
    name TEXT PRIMARY KEY COLLATE NOCASE,
    body TEXT NOT NULL
);
