// A list of named entries kept in a data file that other processes change too (tasks.json,
// models.json). Every change this process makes is applied at once to the list in memory and kept
// as a change by identity: an entry is known by its name and its place among the entries of that
// name, never by its position in the list. Saving takes the file as it is on disk and replays these
// changes on it, so what another process wrote in the meantime survives.
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QString>

namespace datafile {

struct EntryKey
{
    QString name;
    int occurrence = 0; // 0 for the first entry of this name, 1 for the second, ...
};

template <typename T> EntryKey keyAt(const QList<T> &list, int index)
{
    EntryKey key{list[index].Name, 0};
    for (int i = 0; i < index; ++i) {
        if (list[i].Name == key.name) {
            ++key.occurrence;
        }
    }
    return key;
}

// The position of the entry with this identity, or -1.
template <typename T> int findEntry(const QList<T> &list, const EntryKey &key)
{
    int seen = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].Name == key.name && seen++ == key.occurrence) {
            return int(i);
        }
    }
    return -1;
}

template <typename T> class SharedList
{
public:
    // Makes an entry that replaces one on disk out of the one there and the one this process saves;
    // the default takes this process's entry as it is.
    using Merge = std::function<T(const T &onDisk, const T &mine)>;

    explicit SharedList(Merge merge = {}) : m_merge(std::move(merge)) {}

    const QList<T> &items() const { return m_items; }
    QList<T> &items() { return m_items; }
    bool hasChanges() const { return !m_changes.isEmpty(); }
    // Where the entry of the last change waiting stands in the list in memory; -1 for none or a deletion.
    int lastChange() const { return m_changes.isEmpty() ? -1 : m_lastInMemory; }

    // The list as read from the file: no change of this process is waiting any more.
    void adopt(QList<T> items)
    {
        if (items.size() == m_items.size() && m_items.isDetached()) {
            // Only the entries that differ are replaced: the list keeps storage of its own, so that the
            // next change does not copy a long list whole.
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (!(m_items.at(i) == items.at(i))) {
                    m_items[i] = items.at(i);
                }
            }
        } else {
            m_items = std::move(items);
        }
        m_changes.clear();
    }

    // The list that saving writes: the file's list with this process's changes replayed on it, or,
    // when the file holds no list (missing, or unusable and kept aside), the list in memory.
    // lastChanged receives where the entry of the last change ended up (-1 for none or a deletion).
    QList<T> merged(const std::optional<QList<T>> &onDisk, int *lastChanged = nullptr) const
    {
        int last = -1;
        QList<T> list = onDisk ? *onDisk : m_items;
        if (onDisk) {
            for (const Change &change : m_changes) {
                last = change(list);
            }
        } else if (!m_changes.isEmpty()) {
            last = m_lastInMemory;
        }
        if (lastChanged != nullptr) {
            *lastChanged = last;
        }
        return list;
    }

    void add(const T &item)
    {
        record([item](QList<T> &list) {
            list.append(item);
            return int(list.size() - 1);
        });
    }

    // An entry that is gone from the file is added again: what the user saved is kept.
    void update(int index, const T &item)
    {
        if (!valid(index)) {
            return;
        }
        record([key = keyAt(m_items, index), item, merge = m_merge](QList<T> &list) {
            const int at = findEntry(list, key);
            if (at < 0) {
                list.append(item);
                return int(list.size() - 1);
            }
            list[at] = merge ? merge(list[at], item) : item;
            return at;
        });
    }

    // Changes one entry in place (a stamp, say); an entry that is gone stays gone. Like every change,
    // it is kept and replayed at each save until one succeeds: it must own what it uses.
    void modify(int index, const std::function<void(T &)> &change)
    {
        if (!valid(index)) {
            return;
        }
        record([key = keyAt(m_items, index), change](QList<T> &list) {
            const int at = findEntry(list, key);
            if (at >= 0) {
                change(list[at]);
            }
            return at;
        });
    }

    void remove(int index)
    {
        if (!valid(index)) {
            return;
        }
        record([key = keyAt(m_items, index)](QList<T> &list) {
            if (const int at = findEntry(list, key); at >= 0) {
                list.removeAt(at);
            }
            return -1;
        });
    }

    void swap(int a, int b)
    {
        if (!valid(a) || !valid(b)) {
            return;
        }
        record([keyA = keyAt(m_items, a), keyB = keyAt(m_items, b)](QList<T> &list) {
            const int atA = findEntry(list, keyA), atB = findEntry(list, keyB);
            if (atA >= 0 && atB >= 0) {
                list.swapItemsAt(atA, atB);
            }
            return atB;
        });
    }

    enum class Move
    {
        Up,
        Down,
        ToTop,
        ToBottom
    };

    // The entry moves by one place, or to an end, of the list it is found in.
    void move(int index, Move where)
    {
        if (!valid(index)) {
            return;
        }
        record([key = keyAt(m_items, index), where](QList<T> &list) {
            const int at = findEntry(list, key);
            if (at < 0) {
                return -1;
            }
            int to = at;
            switch (where) {
            case Move::Up:
                to = at > 0 ? at - 1 : at;
                break;
            case Move::Down:
                to = at < list.size() - 1 ? at + 1 : at;
                break;
            case Move::ToTop:
                to = 0;
                break;
            case Move::ToBottom:
                to = int(list.size() - 1);
                break;
            }
            list.move(at, to);
            return to;
        });
    }

    // A change of the whole list (the presets of an empty model list, say), replayed like the others.
    void change(const std::function<int(QList<T> &)> &whole) { record(whole); }

private:
    using Change = std::function<int(QList<T> &)>;

    bool valid(int index) const { return index >= 0 && index < m_items.size(); }

    void record(Change change)
    {
        m_lastInMemory = change(m_items);
        m_changes.append(std::move(change));
    }

    Merge m_merge;
    QList<T> m_items;
    QList<Change> m_changes;
    int m_lastInMemory = -1;
};

} // namespace datafile
