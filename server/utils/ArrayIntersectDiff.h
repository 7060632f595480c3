#pragma once
// Difference of a stored list of ids and a wanted one, used to bring link rows to a wanted state
// without touching the rows that stay.
#include <string>
#include <vector>

namespace utils {

struct IntersectDiff {
    std::vector<std::string> kept;      // wanted ids that were stored, in wanted order, each once
    std::vector<std::string> toAdd;     // wanted ids not stored (or repeated), in wanted order
    std::vector<std::string> toDelete;  // stored ids no longer wanted, in stored order, each once
};

// Every stored id starts unmatched. A wanted id that is a still unmatched stored id becomes
// matched and is kept; any other wanted id (new, or a repeat of a matched one) is to be added.
// Stored ids left unmatched are to be deleted.
IntersectDiff ArrayIntersectDiff(const std::vector<std::string>& existing,
                                 const std::vector<std::string>& incoming);

}  // namespace utils
