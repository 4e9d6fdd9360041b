// Membership of a handle in a vessel's list of records (thrusters, groups, propellants, airfoils),
// never reading through the handle: a handle the module hands over may be foreign or stale, and
// only its value is compared.
//
// Modules mostly ask about one record several times in a row (its rating, then its level) or go
// through a list in order (each engine, each control surface), so the position of the last handle
// found is kept and it and the entry after it are tried before the list is searched. The kept
// position is only a place to look first: every answer is confirmed against the list, so it is
// always what a search of the list gives, whatever the list has become since.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace sim {

template <typename T>
class HandleIndex {
 public:
  // Whether p is one of the records of list.
  bool contains(const std::vector<std::unique_ptr<T>>& list, const T* p) {
    if (near_last_found(list, p)) return true;
    if (p == nullptr) return false;
    for (size_t k = 0; k < list.size(); ++k) {
      if (list[k].get() == p) {
        last_found_ = k;
        return true;
      }
    }
    return false;
  }
  // Whether p is the record found last or the one after it, which becomes the last found (no
  // search: a caller may keep this common case inline and leave everything else to contains()).
  bool near_last_found(const std::vector<std::unique_ptr<T>>& list, const T* p) {
    if (p == nullptr) return false;
    const size_t k = last_found_;
    if (k < list.size() && list[k].get() == p) return true;
    if (k + 1 < list.size() && list[k + 1].get() == p) {
      last_found_ = k + 1;
      return true;
    }
    return false;
  }

 private:
  size_t last_found_ = 0;  // position in the list of the last handle found
};

}  // namespace sim
