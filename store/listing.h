#pragma once

#include "store/storeschema.h"

#include <QString>
#include <QStringList>

// What the record list shows (the view kinds of the reader).
enum class ViewKind {
  SubCategory = 1, // one sub-category of one catalog table, outside user folders, one state
  Folder = 2,      // one user folder, from every catalog table, one state
  Trash = 3        // state "删除", from every catalog table
};

// What a listing is ordered by: the newest gettime first unless the user sorts by a column.
enum class ListingKey {
  Newest,    // gettime descending, the listing's own order
  Title,     // title
  Published, // getdate (the sub-category view's publish date); in folder and trash views bigtype
  Received   // gettime
};

struct ListingSort {
  ListingKey key = ListingKey::Newest;
  bool descending = false; // ignored for Newest
};

// The listing statement of one tree node.
struct Listing {
  ViewKind kind = ViewKind::SubCategory;
  QString table;                              // SubCategory: the catalog's table
  QString nodeText;                           // SubCategory: the sub-category (type); Folder: the folder name
  RecordState state = RecordState::Collected; // the tab's state; Deleted for the trash
  QStringList tables;                         // Folder and Trash: the catalog tables, in key order
  ListingSort sort;                           // the order of the rows
  // The filter's keywords: only records whose title, and whose content, hold them are listed;
  // an empty keyword narrows nothing.
  QString titleKeyword;
  QString contentKeyword;
};

// The number of rows of a listing and how many of them are read.
struct ListingCount {
  int rows = 0;
  int read = 0;
};
