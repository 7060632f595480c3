/*
 * Turns the search data of a list request into conditions and an order on a query of resources.
 * setDbSearchData adds the text terms and then one filter after another; the conditions add up, so
 * a resource must meet all of them. Most filters choose an SQL template by the logic of their
 * group, through applyGroup, while years build their own date ranges. setDbSearchDataOrder is
 * separate so that DataList can count the matches before it sorts them.
 */
#include "models/ResourcesSearch.h"

#include <vector>

#include "utils/Number.h"

namespace models {

namespace {

namespace logic = datatype::E_searchLogic;

// The templates of one filter kind: "single" with the first option, "multiAnd" once per option,
// "multiOr" and "not" with the whole option list. Each holds exactly one "?".
struct GroupSql {
    std::string single, multiAnd, multiOr, negated;
};

// Adds the condition for the group's logic. A group without options, or with a logic not listed
// here, leaves the query as it is.
db::Query& applyGroup(db::Query& q, const GroupSql& sql, const datatype::I_searchGroup& g) {
    if (g.options.empty()) return q;
    if (g.logic == logic::Single) {
        // Only the first option counts; further ones are ignored.
        q.where(sql.single, g.options.front());
    } else if (g.logic == logic::MultiAnd) {
        // One condition per option, so with tags A and B a resource needs a link to A and a link
        // to B.
        for (const auto& option : g.options) q.where(sql.multiAnd, option);
    } else if (g.logic == logic::MultiOr) {
        // The whole list is bound to the single placeholder inside IN (?).
        q.where(sql.multiOr, g.options);
    } else if (g.logic == logic::Not) {
        q.where(sql.negated, g.options);
    }
    return q;
}

// A decimal integer with an optional sign, as written in a year option.
bool readYear(const std::string& text, long long& year) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Rejects a lone sign and a second one, so "-" and "+-5" are not years.
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') return false;
    const auto magnitude = utils::ParseInt<long long>(digits);  // digits only: the sign is gone
    if (!magnitude) return false;
    // The magnitude is never negative here, so changing its sign can't overflow.
    year = negative ? -*magnitude : *magnitude;
    return true;
}

}  // namespace

// The column name becomes part of the SQL text and is not bound, so pass only fixed names, as
// setDbSearchData does.
db::Query& ResourcesSearch::setDbSearchGroup(db::Query& q, const std::string& column, const datatype::I_searchGroup& g) {
    if (g.options.empty()) return q;
    const std::string eq = column + " = ?";
    if (g.logic == logic::MultiOr) {
        std::vector<db::Cond> any;
        for (const auto& option : g.options) any.emplace_back(eq, option);
        return q.where(db::Cond::any(any));
    }
    // The multiOr template is empty because that case has already returned above.
    return applyGroup(q, {eq, eq, "", column + " NOT IN (?)"}, g);
}

// The group's logic is not looked at: the ranges of all options are joined by OR. An option that
// is neither "before_2000" nor a number adds no range.
db::Query& ResourcesSearch::setDbSearchYear(db::Query& q, const datatype::I_searchGroup& g) {
    std::vector<db::Cond> any;
    for (const auto& option : g.options) {
        long long year = 0;
        if (option == "before_2000") {
            any.emplace_back("issuingDate < ?", std::string("2000-01-01"));
        } else if (readYear(option, year)) {
            // BETWEEN includes both ends, so "2010" covers 2010-01-01 to 2010-12-31.
            const std::string first = std::to_string(year) + "-01-01", last = std::to_string(year) + "-12-31";
            any.push_back(db::Cond("issuingDate BETWEEN ? AND ?", first, last));
        }
    }
    return q.where(db::Cond::any(any));
}

db::Query& ResourcesSearch::setDbSearchPerformer(db::Query& q, const datatype::I_searchGroup& g) {
    // "not" as a single option is no performer id: it asks for resources without any linked
    // performer.
    if (g.logic == logic::Single && !g.options.empty() && g.options.front() == "not") {
        return q.where("(select count(*) from resourcesPerformers where resources_id = resources.id) = 0");
    }
    // The "in" forms collect resource ids from the link table first; the EXISTS forms are checked
    // per resource and need the outer table to be called resources.
    static const GroupSql sql{
        "id in (select resources_id from resourcesPerformers where performer_id = ?)",
        "EXISTS (SELECT 1 FROM resourcesPerformers WHERE performer_id = ? AND resources_id = resources.id)",
        "id IN (SELECT resources_id FROM resourcesPerformers WHERE performer_id IN (?))",
        "NOT EXISTS (SELECT 1 FROM resourcesPerformers WHERE performer_id IN (?) AND resources_id = resources.id)"};
    return applyGroup(q, sql, g);
}

// Goes from the link table to performer to reach the cup. With multiAnd each option has its own
// EXISTS, so different performers of one resource may satisfy different options.
db::Query& ResourcesSearch::setDbSearchCup(db::Query& q, const datatype::I_searchGroup& g) {
    static const GroupSql sql{
        "id in (select resources_id from resourcesPerformers where performer_id in "
        "(select id from performer where cup = ?))",
        "EXISTS (SELECT 1 FROM resourcesPerformers WHERE performer_id in "
        "(select id from performer where cup = ?) AND resources_id = resources.id)",
        "id in (select resources_id from resourcesPerformers where performer_id in "
        "(select id from performer where cup in (?)))",
        "NOT EXISTS (SELECT 1 FROM resourcesPerformers WHERE performer_id in "
        "(select id from performer where cup in (?)) AND resources_id = resources.id)"};
    return applyGroup(q, sql, g);
}

db::Query& ResourcesSearch::setDbSearchTags(db::Query& q, const datatype::I_searchGroup& g) {
    static const GroupSql sql{
        "id in (select resources_id from resourcesTags where tag_id = ?)",
        "EXISTS (SELECT 1 FROM resourcesTags WHERE tag_id = ? AND resources_id = resources.id)",
        "id in (select resources_id from resourcesTags where tag_id in (?))",
        "NOT EXISTS (SELECT 1 FROM resourcesTags WHERE tag_id in (?) AND resources_id = resources.id)"};
    return applyGroup(q, sql, g);
}

db::Query& ResourcesSearch::setDbSearchData(db::Query& q, const db::Dialect& d,
                                            const datatype::ReqParam_SearchData& data) {
    if (!data.searchTextSlc.empty()) {
        // The terms are alternatives: a title containing one of them is enough.
        std::vector<db::Cond> any;
        for (const auto& term : data.searchTextSlc) {
            any.emplace_back("title LIKE ?", d.likeWildcards("%" + term + "%"));
        }
        q.where(db::Cond::any(any));
    }
    setDbSearchGroup(q, "country", data.country);
    setDbSearchGroup(q, "definition", data.definition);
    setDbSearchGroup(q, "stars", data.star);
    setDbSearchYear(q, data.year);
    setDbSearchPerformer(q, data.performer);
    setDbSearchCup(q, data.cup);
    // Each tag class adds its own condition, so options joined by OR in one class are still
    // combined by AND with those of another. The class key itself is not used.
    for (const auto& [tagClass, group] : data.tag) setDbSearchTags(q, group);
    return q;
}

db::Query& ResourcesSearch::setDbSearchDataOrder(db::Query& q, const db::Dialect& d, const std::string& sort) {
    namespace key = datatype::E_searchSort;
    static const std::vector<std::pair<std::string_view, std::string>> orders{
        {key::Hot, "hot DESC, addTime DESC"},
        {key::StarAsc, "stars ASC, addTime DESC"},
        {key::StarDesc, "stars DESC, addTime DESC"},
        {key::TitleAsc, "title ASC, addTime DESC"},
        {key::TitleDesc, "title DESC, addTime DESC"},
        {key::IssueNumberAsc, "issueNumber ASC, addTime DESC"},
        {key::IssueNumberDesc, "issueNumber DESC, addTime DESC"},
    };
    // Kept out of the table because its id runs upward too, which makes it the exact reverse of
    // the default order.
    if (sort == key::AddTimeAsc) return q.order("addTime ASC, id ASC");
    // Never played (NULL) after the played ones, on every engine.
    if (sort == key::History) return q.order(d.orderNullsLast("lastPlayTime", true) + ", addTime DESC, id DESC");
    for (const auto& [name, order] : orders) {
        if (sort == name) return q.order(order + ", id DESC");
    }
    // An empty or unknown sort key ends here, with the newest first.
    return q.order("addTime DESC, id DESC");
}

}  // namespace models
