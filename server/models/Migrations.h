#pragma once
// Creating and migrating the catalogue's schema at start, with its initial data.
#include <vector>

#include "db/Migrator.h"
#include "db/Session.h"
#include "utils/Error.h"

namespace models {

// The start-up entry: runs the migrations (AutoDatabase). An error must stop the start.
utils::Error DB_Init(db::Session& s);

// Runs the migration list; a failure is logged and returned.
utils::Error AutoDatabase(db::Session& s);

// The migrations in their fixed order: "coverPosterModeConvert", "initApp", "initData",
// "update_performer_keywords", "update_resources_keywords", "update_tag_keywords".
std::vector<db::Migration> migrationList();

// Brings the twelve tables to their declared schema (the body of "initApp").
utils::Error autoMigrate(db::Session& s);

// The declared schemas of the twelve tables, in migration order.
const std::vector<const db::TableDef*>& allTables();

}  // namespace models
