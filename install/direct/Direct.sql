-- The bulletin store: the maker's bulletin types and items.
CREATE TABLE "type" (
  "id" INTEGER,
  "type" TEXT
);
CREATE TABLE "NewInfo" (
  "type" INTEGER,
  "title" TEXT,
  "detailUrl" TEXT,
  "ReleaseDate" DATETIME
);
