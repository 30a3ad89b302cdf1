// TextMap: a text-to-text map that keeps its entries in the order they were first added,
// because relabel entries are tried in the order the user gave them.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsy {

// Insertion-ordered map from a text to its replacement; the first entry for a key wins.
class TextMap {
 public:
  using Entry = std::pair<std::string, std::string>;

  // Adds key -> value unless the key is already present; true when it was added.
  bool add(std::string key, std::string value) {
    if (index_.count(key) != 0) return false;
    index_.emplace(key, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
    return true;
  }

  // The value of key, or nullptr.
  const std::string* find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }

  bool contains(std::string_view key) const { return index_.find(key) != index_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }

  friend bool operator==(const TextMap& a, const TextMap& b) { return a.entries_ == b.entries_; }

 private:
  std::vector<Entry> entries_;
  std::map<std::string, std::size_t, std::less<>> index_;
};

}  // namespace tsy
