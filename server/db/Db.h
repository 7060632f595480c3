#pragma once
// The data layer over SOCI (SQLite and MySQL/MariaDB). Include this one header.
//
// Usage in a service (processors::) — one session per call, never shared with another thread:
//
//   db::Session s = core::DBS();                       // fresh context, leases on first use
//   auto tag = s.first<models::Tag>(db::tableOf<models::Tag>().where("id = ?", id));
//   if (!tag && db::IsRecordNotFound(tag.error())) return errorMessage::Err_Tag_Not_Found;
//
// A select with an IN list, paging and a count (an empty list matches no row):
//
//   auto q = db::tableOf<models::Resources>()
//                .where("filesBases_id = ?", filesBasesId)
//                .where("id IN (?)", ids)                       // → id IN (:p1,:p2,…)
//                .where(db::Cond::any({db::Cond("title LIKE ?", "%" + a + "%"),
//                                      db::Cond("title LIKE ?", "%" + b + "%")}));
//   auto total = s.count(q);                                   // no order/limit applied
//   auto page = s.find<models::Resources>(q.order("addTime DESC").limit(limit).offset(skip));
//
// Writes (the insert rule for defaulted booleans and the update-named-columns rule built in):
//
//   s.create(rec);  s.createMany(recs);
//   s.update(rec, {"name", "sort", "status"});                 // by primary key; 0 rows is ok
//   s.deleteWhere<models::ResourcesTags>(db::Cond("id IN (?)", ids));
//   s.exec(db::Cond("UPDATE tag SET hot = hot + 1 WHERE id IN (?)", ids));
//
// Transactions nest as savepoints on the same session; an error returned from the body (or an
// exception) undoes the body and comes back from transaction():
//
//   auto err = s.transaction([&](db::Session& tx) -> utils::Error {
//       if (auto e = tx.create(res)) return e;
//       return tx.transaction([&](db::Session& inner) { return setLinks(inner, …); });
//   });
//
// Relations for a page of owners, one query per relation (models/Relations.h wraps these):
//
//   db::loadManyToMany<models::Tag>(s, page, &models::Resources::id, &models::Resources::tags,
//                                   "resourcesTags", "resources_id", "tag_id", "t.sort ASC");
//   db::loadHasMany<models::ResourcesDramaSeries>(s, page, &models::Resources::id,
//                                   &models::Resources::dramaSeries, "resources_id", "c.sort ASC");
//
// Dialect differences (quoting, upsert, NULL ordering, LIKE escaping, random order) are asked of
// s.dialect(); never write engine-specific SQL elsewhere.
//
// SQL text rules: values only through "?" (never pasted into the text); a fragment holding a
// literal "?" (a REGEXP) runs as a db::Bound without arguments; no ":" followed by a letter or
// digit outside placeholders (MySQL's client substitutes ":name" itself).
#include "db/Cond.h"
#include "db/Database.h"
#include "db/Dialect.h"
#include "db/Errors.h"
#include "db/Log.h"
#include "db/Query.h"
#include "db/Record.h"
#include "db/Relations.h"
#include "db/Schema.h"
#include "db/Session.h"
#include "db/Value.h"
