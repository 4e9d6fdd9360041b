// The world's lists of named objects (vessels, a body's surface bases): owned in the order they were
// added, and found by name in constant time. Modules look their targets up by name every frame, so a
// scan of the list would make a world of many vessels quadratic.
//
// The list reads like the vector it holds (range-for, size, [], iterators, which may also reorder the
// elements), and only push_back and clear add or remove: the index follows them. Of objects sharing a
// name the first added is the one found. An object's name must not change while it is listed.
//
// The index is an open-addressing table of (hash, object) at most half full: a look-up hashes the
// name once, measuring a C string on the way, and confirms the object's name on a matching hash. A
// list of up to four objects is scanned instead, its names compared a character at a time, which
// costs less than a hash: the worlds of a few vessels look up as fast as they did. (Names are unique
// in a scenario; if objects made otherwise share one, a short list finds the first in its present
// order.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace sim {

template <typename T>
class NamedList {
 public:
  void push_back(std::unique_ptr<T> item) {
    T* p = item.get();
    items_.push_back(std::move(item));
    if (p == nullptr) return;
    if (2 * (indexed_ + 1) > slots_.size()) grow();
    const std::string_view name = p->name;
    const Hashed h = hash(name.data(), name.size());
    if (probe(h, name.data()) == nullptr) {
      place(h.hash, p);
      ++indexed_;
    }
  }
  void clear() {
    items_.clear();
    slots_.clear();
    indexed_ = 0;
  }
  // The first object added with that name, or nullptr.
  T* find(std::string_view name) const {
    if (items_.size() <= kScanned) {
      for (const auto& p : items_)
        if (p != nullptr && same(p->name, name.data(), name.size())) return p.get();
      return nullptr;
    }
    return probe(hash(name.data(), name.size()), name.data());
  }
  // The same for a C string, measured while it is hashed.
  T* find(const char* name) const {
    if (name == nullptr) return nullptr;
    if (items_.size() <= kScanned) {
      for (const auto& p : items_)
        if (p != nullptr && same_c(p->name, name)) return p.get();
      return nullptr;
    }
    return probe(hash_c(name), name);
  }

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  std::unique_ptr<T>& operator[](size_t i) { return items_[i]; }
  const std::unique_ptr<T>& operator[](size_t i) const { return items_[i]; }
  std::unique_ptr<T>& front() { return items_.front(); }
  const std::unique_ptr<T>& front() const { return items_.front(); }
  std::unique_ptr<T>& back() { return items_.back(); }
  const std::unique_ptr<T>& back() const { return items_.back(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  auto rbegin() { return items_.rbegin(); }
  auto rend() { return items_.rend(); }
  auto rbegin() const { return items_.rbegin(); }
  auto rend() const { return items_.rend(); }

 private:
  static constexpr size_t kScanned = 4;  // lists this short are scanned
  struct Slot {
    std::uint64_t hash = 0;
    T* item = nullptr;  // nullptr: empty
  };
  struct Hashed {
    std::uint64_t hash;
    size_t length;
  };

  // FNV-1a over the name's bytes.
  static constexpr std::uint64_t kBasis = 14695981039346656037ull, kPrime = 1099511628211ull;
  static Hashed hash(const char* s, size_t n) {
    std::uint64_t h = kBasis;
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * kPrime;
    return {h, n};
  }
  static Hashed hash_c(const char* s) {
    std::uint64_t h = kBasis;
    size_t n = 0;
    for (; s[n] != '\0'; ++n) h = (h ^ static_cast<unsigned char>(s[n])) * kPrime;
    return {h, n};
  }

  T* probe(Hashed h, const char* name) const {
    if (slots_.empty()) return nullptr;  // a list of null objects only
    const size_t mask = slots_.size() - 1;
    for (size_t i = h.hash & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.item == nullptr) return nullptr;
      if (s.hash == h.hash && same(s.item->name, name, h.length)) return s.item;
    }
  }
  // Whether a is the C string b, read no further than its end.
  static bool same_c(std::string_view a, const char* b) {
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i] || b[i] == '\0') return false;
    return b[a.size()] == '\0';
  }
  static bool same(std::string_view a, const char* b, size_t n) {
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  void place(std::uint64_t h, T* p) {
    const size_t mask = slots_.size() - 1;
    size_t i = h & mask;
    while (slots_[i].item != nullptr) i = (i + 1) & mask;
    slots_[i] = {h, p};
  }
  // Doubles the table, each name keeping the object it found.
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
    for (const Slot& s : old)
      if (s.item != nullptr) place(s.hash, s.item);
  }

  std::vector<std::unique_ptr<T>> items_;
  std::vector<Slot> slots_;  // a power of two in size, at most half full
  size_t indexed_ = 0;       // names in the table
};

}  // namespace sim
