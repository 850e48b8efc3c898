-- The resident database on a PostgreSQL server: the same tables as the
-- SQLite file, with the server's own types.
CREATE TABLE sites (
    site_code text PRIMARY KEY,
    site_name text NOT NULL,
    site_name_chi text NOT NULL
);
CREATE TABLE portions (
    portion_code text PRIMARY KEY,
    site_code text NOT NULL REFERENCES sites(site_code),
    portion_name text NOT NULL
);
CREATE TABLE blocks (
    block_code text PRIMARY KEY,
    portion_code text NOT NULL REFERENCES portions(portion_code),
    block_name text NOT NULL
);
CREATE TABLE floors (
    floor_code text PRIMARY KEY,
    block_code text NOT NULL REFERENCES blocks(block_code),
    floor_name text NOT NULL,
    floor_level integer NOT NULL
);
CREATE TABLE units (
    unit_code text PRIMARY KEY,
    floor_code text NOT NULL REFERENCES floors(floor_code),
    unit_name text NOT NULL,
    area_sqm double precision NOT NULL
);
CREATE TABLE people (
    pid text PRIMARY KEY,
    peye text NOT NULL UNIQUE,
    name_eng text NOT NULL,
    name_chi text NOT NULL,
    unit_code text NOT NULL REFERENCES units(unit_code),
    barcode text NOT NULL UNIQUE,
    octopus_id text UNIQUE,
    joined_on date NOT NULL,
    credit double precision NOT NULL,
    visits integer NOT NULL,
    remark text
);
CREATE TABLE photos (
    peye text PRIMARY KEY REFERENCES people(peye),
    photo bytea
);
