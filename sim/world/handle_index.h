// Membership of a handle in a vessel's list of records (thrusters, groups, propellants, airfoils)
// in constant time, never reading through the handle: a handle the module hands over may be foreign
// or stale, and only its value is compared.
//
// The index is a hash table from handle to list position (a short list is simply searched). It
// needs no notice of changes to the list: a handle found in the table is confirmed against the
// list at the position kept, and one not found is looked for in the list itself (and enters the
// table when it is there). So the answer is always what a search of the list gives; a valid
// handle costs a hash and a comparison, or only a comparison where it is one of the positions
// guessed first from the order in which the module asked before.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

template <typename T>
class HandleIndex {
 public:
  bool contains(const std::vector<std::unique_ptr<T>>& list, const T* p) const {
    return known(list, p) || search(list, p);
  }
  // Whether the handle is one of the two guesses (inline and without a call, so a caller can keep
  // its common case free of calls and registers and leave everything else to contains()).
  bool guessed(const std::vector<std::unique_ptr<T>>& list, const T* p) const {
    // Modules mostly go through a list in order (each engine, each control surface): the entry
    // after the last one found is tried first.
    const size_t n = list.size();
    const size_t h = next_;
    if (h < n && list[h].get() == p && p != nullptr) {
      next_ = h + 1;
      return true;
    }
    // And they ask in the same order every frame: next the entry that followed the last one found
    // when it was found before.
    const size_t f = follower_[h % kFollowers];
    if (f < n && list[f].get() == p && p != nullptr) {
      next_ = f + 1;
      return true;
    }
    // Or the same handle again (one engine's rating and then its level).
    const size_t l = h - 1;  // (no entry when h is 0: l is then the largest size_t)
    return l < n && list[l].get() == p && p != nullptr;
  }
  // Whether the handle is found without a search of a long list (the guesses, a short list, the
  // table).
  bool known(const std::vector<std::unique_ptr<T>>& list, const T* p) const {
    if (guessed(list, p)) return true;
    if (p == nullptr) return false;
    const size_t n = list.size();
    if (n <= kSearched) {  // a short list is searched faster than hashed
      for (size_t k = 0; k < n; ++k) {
        if (list[k].get() == p) {
          found(k);
          return true;
        }
      }
      return false;
    }
    if (!slots_.empty()) {
      for (size_t i = slot_of(p);; i = (i + 1) & mask_) {
        const Slot& s = slots_[i];
        if (s.handle == p) {
          if (s.pos < n && list[s.pos].get() == p) {
            found(s.pos);
            return true;
          }
          break;  // the list changed since the table was made
        }
        if (s.handle == nullptr) break;
      }
    }
    return false;
  }

 private:
  static constexpr size_t kSearched = 8;
  static constexpr size_t kFollowers = 32;
  struct Slot {
    const T* handle = nullptr;
    size_t pos = 0;
  };
  size_t slot_of(const T* p) const {
    return static_cast<size_t>((reinterpret_cast<std::uintptr_t>(p) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  // The handle looked for in the list itself.
  [[gnu::noinline]] bool search(const std::vector<std::unique_ptr<T>>& list, const T* p) const {
    if (p == nullptr || list.size() <= kSearched) return false;  // known() has searched a short list
    for (size_t k = 0; k < list.size(); ++k) {
      if (list[k].get() == p) {
        add(list, p, k);
        found(k);
        return true;
      }
    }
    return false;
  }
  // A handle found in the list enters the table (one created since the table was made), or the
  // table is made again when it would be more than half full.
  void add(const std::vector<std::unique_ptr<T>>& list, const T* p, size_t k) const {
    if (2 * (entries_ + 1) > slots_.size()) {
      rebuild(list);
      return;
    }
    size_t i = slot_of(p);
    while (slots_[i].handle != nullptr && slots_[i].handle != p) i = (i + 1) & mask_;
    if (slots_[i].handle == nullptr) ++entries_;
    slots_[i] = Slot{p, k};
  }
  void rebuild(const std::vector<std::unique_ptr<T>>& list) const {
    // At most a quarter full: a probe mostly ends at the first slot.
    unsigned bits = 3;
    while ((size_t{1} << bits) < 4 * list.size()) ++bits;
    shift_ = 64 - bits;
    slots_.assign(size_t{1} << bits, Slot{});
    mask_ = slots_.size() - 1;
    entries_ = list.size();
    for (size_t k = 0; k < list.size(); ++k) {
      size_t i = slot_of(list[k].get());
      while (slots_[i].handle != nullptr) i = (i + 1) & mask_;
      slots_[i] = Slot{list[k].get(), k};
    }
  }

  mutable std::vector<Slot> slots_;
  mutable unsigned shift_ = 64;
  mutable size_t mask_ = 0;
  mutable size_t entries_ = 0;  // slots in use
  mutable size_t next_ = 0;     // the position after the last handle found
  // The position found after each last one (by its next_, modulo kFollowers): a guess, checked
  // against the list as every other.
  mutable std::array<std::uint32_t, kFollowers> follower_{};
  // A handle found at position k by a search: the follower of the last one found, and the new last.
  void found(size_t k) const {
    follower_[next_ % kFollowers] = static_cast<std::uint32_t>(k);
    next_ = k + 1;
  }
};

}  // namespace sim
