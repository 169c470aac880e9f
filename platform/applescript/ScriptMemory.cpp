#include "platform/applescript/ScriptMemory.h"

#include <algorithm>
#include <vector>

namespace platform::applescript {

namespace {

// What the allocator, the storage's header and the piece's entry here add
// to each piece.
constexpr qsizetype kPieceOverhead = 128;

} // namespace

bool ScriptMemory::Piece::isGarbage() const
{
    if (shared)
        return shared.use_count() == 1;
    if (!bytes.isNull())
        return bytes.isDetached();
    return text.isDetached();
}

bool ScriptMemory::reserve(qsizetype bytes)
{
    if (m_held + bytes > std::min(m_collectAt, m_limit))
        collect();
    return m_held + bytes <= m_limit;
}

bool ScriptMemory::count(const void *key, Piece piece)
{
    if (!key || m_pieces.contains(key))
        return true;
    piece.size += kPieceOverhead;
    if (!reserve(piece.size))
        return false;
    m_held += piece.size;
    m_pieces.insert(key, std::move(piece));
    return true;
}

bool ScriptMemory::hold(const Value &value)
{
    // Without recursion: a value read from a descriptor nests as deep as
    // the descriptor did.
    std::vector<const Value *> pending{&value};
    while (!pending.empty()) {
        const Value &v = *pending.back();
        pending.pop_back();
        // A text is counted by its storage, which the values that hold it
        // share; an empty one has none.
        if (!v.text.isEmpty() && !count(v.text.constData(), {v.text, {}, {}, v.text.capacity() * 2}))
            return false;
        if (!v.bytes.isEmpty() && !count(v.bytes.constData(), {{}, v.bytes, {}, v.bytes.capacity()}))
            return false;
        if (v.items && !m_pieces.contains(v.items.get())) {
            if (!count(v.items.get(), {{}, {}, v.items, qsizetype(v.items->capacity() * sizeof(Value))}))
                return false;
            for (const Value &item : *v.items)
                pending.push_back(&item);
        }
        if (v.entries && !m_pieces.contains(v.entries.get())) {
            const qsizetype size = qsizetype(v.entries->capacity() * sizeof(RecordEntries::value_type));
            if (!count(v.entries.get(), {{}, {}, v.entries, size}))
                return false;
            for (const auto &[label, item] : *v.entries) {
                if (!label.isEmpty() && !count(label.constData(), {label, {}, {}, label.capacity() * 2}))
                    return false;
                pending.push_back(&item);
            }
        }
        if (v.descriptor && !count(v.descriptor.get(), {{}, {}, v.descriptor, descriptorSize(v, ItemForm::AsTheyAre, kMaxScriptMemory)}))
            return false;
    }
    return true;
}

void ScriptMemory::collect()
{
    for (auto piece = m_pieces.begin(); piece != m_pieces.end();) {
        if (piece->isGarbage()) {
            m_held -= piece->size;
            piece = m_pieces.erase(piece);
        } else {
            ++piece;
        }
    }
    // The next look once as much again has been made: garbage is let go
    // soon, and each look costs no more than what was made since the last.
    m_collectAt = std::max(2 * m_held, kMinCollectAt);
}

} // namespace platform::applescript
