-- The stored procedures: one statement each, using its own named parameter.
INSERT INTO procedures VALUES ('sp_GetSite',
  'SELECT site_code AS SiteCode, site_name AS SiteName, site_name_chi AS SiteNameChi
     FROM sites WHERE @site = '''' OR site_code = @site ORDER BY site_code');
INSERT INTO procedures VALUES ('sp_GetPortion',
  'SELECT portion_code AS PortionCode, site_code AS SiteCode, portion_name AS PortionName
     FROM portions WHERE site_code = @site ORDER BY portion_code');
INSERT INTO procedures VALUES ('sp_GetBlock',
  'SELECT block_code AS BlockCode, portion_code AS PortionCode, block_name AS BlockName
     FROM blocks WHERE portion_code = @Portion ORDER BY block_code');
INSERT INTO procedures VALUES ('sp_GetFloor',
  'SELECT floor_code AS FloorCode, block_code AS BlockCode, floor_name AS FloorName, floor_level AS FloorLevel
     FROM floors WHERE block_code = @Portion ORDER BY floor_level');
INSERT INTO procedures VALUES ('sp_GetUnit',
  'SELECT unit_code AS UnitCode, floor_code AS FloorCode, unit_name AS UnitName, area_sqm AS Area
     FROM units WHERE floor_code = @Portion ORDER BY unit_code');
INSERT INTO procedures VALUES ('sp_GetPersonInfoByPID',
  'SELECT pid AS PersonID, peye AS PersonEye, name_eng AS NameEng, name_chi AS NameChi, unit_code AS UnitCode,
          barcode AS Barcode, octopus_id AS CardNo, joined_on AS JoinedOn, credit AS Credit,
          visits AS Visits, remark AS Remark
     FROM people WHERE pid = @PID');
INSERT INTO procedures VALUES ('sp_GetPersonInfoByBarcode',
  'SELECT pid AS PersonID, peye AS PersonEye, name_eng AS NameEng, name_chi AS NameChi, unit_code AS UnitCode,
          barcode AS Barcode, octopus_id AS CardNo, joined_on AS JoinedOn, credit AS Credit,
          visits AS Visits, remark AS Remark
     FROM people WHERE barcode = @barcode');
INSERT INTO procedures VALUES ('sp_GetPersonInfoByOctopusCard',
  'SELECT pid AS PersonID, peye AS PersonEye, name_eng AS NameEng, name_chi AS NameChi, unit_code AS UnitCode,
          barcode AS Barcode, octopus_id AS CardNo, joined_on AS JoinedOn, credit AS Credit,
          visits AS Visits, remark AS Remark
     FROM people WHERE octopus_id = @OctopusID');
INSERT INTO procedures VALUES ('sp_GetPersonPhoto',
  'SELECT peye AS PersonEye, photo AS Photo FROM photos WHERE peye = @PEye');
