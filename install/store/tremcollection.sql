-- The local collection store. "新闻" is the template of every catalog table: a catalog
-- whose table does not exist yet gets an empty copy of it, indexes included.
CREATE TABLE "新闻" (
  "id" INTEGER PRIMARY KEY,
  "bigtype" TEXT,
  "type" TEXT,
  "title" TEXT,
  "content" TEXT,
  "image1" TEXT,
  "image2" TEXT,
  "image3" TEXT,
  "getdate" DATE,
  "gettime" DATETIME,
  "state" TEXT,
  "Himage1" TEXT,
  "Himage2" TEXT,
  "Himage3" TEXT,
  "Limage1" TEXT,
  "Limage2" TEXT,
  "Limage3" TEXT,
  "ifread" BOOLEAN NOT NULL DEFAULT 0,
  "folder" TEXT DEFAULT NULL
);
-- A sub-category under one tab, newest first; also finds a record by type and title.
CREATE INDEX "新闻_type_state_gettime" ON "新闻"("type", "state", "gettime");
-- A user folder under one tab, newest first.
CREATE INDEX "新闻_folder_state_gettime" ON "新闻"("folder", "state", "gettime");
-- The trash, newest first.
CREATE INDEX "新闻_state_gettime" ON "新闻"("state", "gettime");
-- The record shown for a list row: by type and title.
CREATE INDEX "新闻_type_title" ON "新闻"("type", "title");
