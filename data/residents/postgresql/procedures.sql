-- The stored procedures as functions, each with its one named parameter.
CREATE FUNCTION "sp_GetSite"("site" text)
RETURNS TABLE("SiteCode" text, "SiteName" text, "SiteNameChi" text)
LANGUAGE sql STABLE AS $$
  SELECT site_code, site_name, site_name_chi FROM sites
   WHERE "site" = '' OR site_code = "site" ORDER BY site_code
$$;
CREATE FUNCTION "sp_GetPortion"("site" text)
RETURNS TABLE("PortionCode" text, "SiteCode" text, "PortionName" text)
LANGUAGE sql STABLE AS $$
  SELECT portion_code, site_code, portion_name FROM portions
   WHERE site_code = "site" ORDER BY portion_code
$$;
CREATE FUNCTION "sp_GetBlock"("Portion" text)
RETURNS TABLE("BlockCode" text, "PortionCode" text, "BlockName" text)
LANGUAGE sql STABLE AS $$
  SELECT block_code, portion_code, block_name FROM blocks
   WHERE portion_code = "Portion" ORDER BY block_code
$$;
CREATE FUNCTION "sp_GetFloor"("Portion" text)
RETURNS TABLE("FloorCode" text, "BlockCode" text, "FloorName" text, "FloorLevel" integer)
LANGUAGE sql STABLE AS $$
  SELECT floor_code, block_code, floor_name, floor_level FROM floors
   WHERE block_code = "Portion" ORDER BY floor_level
$$;
CREATE FUNCTION "sp_GetUnit"("Portion" text)
RETURNS TABLE("UnitCode" text, "FloorCode" text, "UnitName" text, "Area" double precision)
LANGUAGE sql STABLE AS $$
  SELECT unit_code, floor_code, unit_name, area_sqm FROM units
   WHERE floor_code = "Portion" ORDER BY unit_code
$$;
CREATE FUNCTION "sp_GetPersonInfoByPID"("PID" text)
RETURNS TABLE("PersonID" text, "PersonEye" text, "NameEng" text, "NameChi" text, "UnitCode" text, "Barcode" text,
              "CardNo" text, "JoinedOn" date, "Credit" double precision, "Visits" integer, "Remark" text)
LANGUAGE sql STABLE AS $$
  SELECT pid, peye, name_eng, name_chi, unit_code, barcode, octopus_id, joined_on, credit, visits, remark
    FROM people WHERE pid = "sp_GetPersonInfoByPID"."PID"
$$;
CREATE FUNCTION "sp_GetPersonInfoByBarcode"("barcode" text)
RETURNS TABLE("PersonID" text, "PersonEye" text, "NameEng" text, "NameChi" text, "UnitCode" text, "Barcode" text,
              "CardNo" text, "JoinedOn" date, "Credit" double precision, "Visits" integer, "Remark" text)
LANGUAGE sql STABLE AS $$
  SELECT pid, peye, name_eng, name_chi, unit_code, barcode, octopus_id, joined_on, credit, visits, remark
    FROM people WHERE people.barcode = "sp_GetPersonInfoByBarcode"."barcode"
$$;
CREATE FUNCTION "sp_GetPersonInfoByOctopusCard"("OctopusID" text)
RETURNS TABLE("PersonID" text, "PersonEye" text, "NameEng" text, "NameChi" text, "UnitCode" text, "Barcode" text,
              "CardNo" text, "JoinedOn" date, "Credit" double precision, "Visits" integer, "Remark" text)
LANGUAGE sql STABLE AS $$
  SELECT pid, peye, name_eng, name_chi, unit_code, barcode, octopus_id, joined_on, credit, visits, remark
    FROM people WHERE octopus_id = "sp_GetPersonInfoByOctopusCard"."OctopusID"
$$;
CREATE FUNCTION "sp_GetPersonPhoto"("PEye" text)
RETURNS TABLE("PersonEye" text, "Photo" bytea)
LANGUAGE sql STABLE AS $$
  SELECT photos.peye, photos.photo FROM photos WHERE photos.peye = "sp_GetPersonPhoto"."PEye"
$$;
