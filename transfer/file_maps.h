/*
 * A generic map from a string identifier to a shared record, guarded by one reader-writer lock:
 * lookups and copies take it shared, changes take it exclusive. Records are held through shared
 * pointers, so one that a caller got from `TryGet`, `RemoveById` or `ToArray` stays alive after it
 * leaves the map.
 */
#pragma once
// Thread-safe maps from file identifier to a record, each under its own
// reader-writer lock. `ToArray` gives the items in identifier order.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace orvane {

template <class T>
class TFileMap {
  public:
    using Item = std::shared_ptr<T>;

    std::size_t Count() const {
        std::shared_lock lock(_lock);
        return _map.size();
    }
    bool Exists(const std::string& id) const {
        std::shared_lock lock(_lock);
        return _map.count(id) != 0;
    }
    // True when the identifier was new.
    bool AddOrReplace(const std::string& id, Item item) {
        std::unique_lock lock(_lock);
        // insert_or_assign reports true in `.second` only when it inserted; replacing an existing
        // entry gives false.
        return _map.insert_or_assign(id, std::move(item)).second;
    }
    // Adds only when absent; false (and nothing changed) otherwise.
    bool TryAdd(const std::string& id, Item item) {
        std::unique_lock lock(_lock);
        // emplace leaves an existing entry untouched, so the item passed in is dropped when the
        // identifier is taken.
        return _map.emplace(id, std::move(item)).second;
    }
    Item RemoveById(const std::string& id) {
        std::unique_lock lock(_lock);
        auto it = _map.find(id);
        if (it == _map.end())
            return nullptr;
        // The pointer is moved out before the erase so the caller still holds the record once the
        // entry is gone.
        Item item = std::move(it->second);
        _map.erase(it);
        return item;
    }
    void Clear() {
        std::unique_lock lock(_lock);
        _map.clear();
    }
    Item TryGet(const std::string& id) const {
        std::shared_lock lock(_lock);
        auto it = _map.find(id);
        return it == _map.end() ? nullptr : it->second;
    }
    // A snapshot: the map may change as soon as the lock is released, but the returned records
    // stay valid.
    std::vector<Item> ToArray() const {
        std::shared_lock lock(_lock);
        std::vector<Item> out;
        out.reserve(_map.size());
        for (const auto& [id, item] : _map)
            out.push_back(item);
        return out;
    }
    // `proc` runs while the shared lock is held, so it must not call a writing member of this same
    // map: std::shared_mutex cannot be upgraded and the thread would block on itself.
    bool With(const std::string& id, const std::function<void(const Item&)>& proc) const {
        std::shared_lock lock(_lock);
        auto it = _map.find(id);
        if (it == _map.end())
            return false;
        proc(it->second);
        return true;
    }

  private:
    mutable std::shared_mutex _lock;
    std::map<std::string, Item> _map;
};

}  // namespace orvane
