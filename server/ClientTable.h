#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The connected clients in the order they were accepted. Row i of the
// client lists on screen is entry i here, so a selected row is a position.
// Entries are shared: whoever still holds one (a send in flight) keeps the
// connection object alive after it has left the table. Used on the
// user-interface thread only.
template <typename Connection>
class ClientTable {
public:
    using Entry = std::shared_ptr<Connection>;

    void Append(Entry connection) { m_entries.push_back(std::move(connection)); }
    std::size_t Count() const { return m_entries.size(); }
    bool Empty() const { return m_entries.empty(); }

    // The entry at position, or null when there is none.
    Entry At(std::size_t position) const {
        return position < m_entries.size() ? m_entries[position] : nullptr;
    }

    // The position of the first entry whose socket handle is handle.
    std::optional<std::size_t> FindByHandle(int handle) const {
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i]->Handle() == handle) {
                return i;
            }
        }
        return std::nullopt;
    }

    // Takes the entry out of the table and hands it to the caller.
    Entry RemoveAt(std::size_t position) {
        Entry removed = std::move(m_entries.at(position));
        m_entries.erase(m_entries.begin() + std::ptrdiff_t(position));
        return removed;
    }

    std::vector<Entry> TakeAll() { return std::exchange(m_entries, {}); }

private:
    std::vector<Entry> m_entries;
};
