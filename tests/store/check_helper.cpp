/*
 * Runs the store's file check and returns its problems; a failed run becomes an entry itself,
 * never an empty list.
 */
#include "store/check.h"
#include "test_util.h"

namespace storetest {

std::vector<std::string> check_problems(const std::string& path) {
    gartling::store::CheckResult res;
    int r = gartling::store::check_file(path, &res);
    if (r) return {"check_file failed with " + std::to_string(r)};
    return res.problems;
}

} // namespace storetest
