/*
 * Packs table rows into byte blocks as they are entered and plays them back in order, tracking the
 * widest text of each column on the way. The caller gives one cell per column from left to right,
 * each by the method for that column's type, then calls endRow. Cells gather in a row buffer that
 * moves whole into a block, so no row spans two blocks. Nothing in the bytes names a type: reading
 * back relies on the column list alone.
 */
#include "export/rows.h"

#include "export/text.h"
#include "seams/interfaces/failure.h"

namespace exporting {

namespace {

constexpr qsizetype kBlockSize = 1 << 20;
// Texts up to this length are looked up among those met before in the column.
constexpr qsizetype kShortText = 24;
// Counted per column; it bounds the memory spent on columns whose short texts seldom repeat.
constexpr quint32 kDictionaryLimit = 1 << 16;

void putVarint(QByteArray& out, quint64 v) {
    // Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes AC 02.
    while (v >= 0x80) {
        out.append(char(v | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

quint64 getVarint(const char*& p) {
    quint64 v = 0;
    int shift = 0;
    for (;;) {
        const auto b = static_cast<unsigned char>(*p++);
        v |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80))
            return v;
        shift += 7;
    }
}

quint64 zigzag(qint64 n) {
    // Small negatives stay short as varints: 0, -1, 1, -2 become 0, 1, 2, 3. The shift by 63 gives
    // all ones for a negative, which flips the doubled bits.
    return (quint64(n) << 1) ^ quint64(n >> 63);
}
qint64 unzigzag(quint64 v) {
    return qint64(v >> 1) ^ -qint64(v & 1);
}

int digits(qint64 n) {
    // Negating as unsigned also holds for the lowest qint64, which has no positive counterpart.
    quint64 m = n < 0 ? 0 - quint64(n) : quint64(n);
    int d = 1;
    while (m >= 10) {
        m /= 10;
        ++d;
    }
    return d + (n < 0 ? 1 : 0);
}

// Characters of the longest line: UTF-8 continuation bytes do not count.
int shownWidth(QByteArrayView utf8) {
    int widest = 0;
    int line = 0;
    for (const char c : utf8) {
        if (c == '\n') {
            widest = std::max(widest, line);
            line = 0;
        } else if ((static_cast<unsigned char>(c) & 0xc0) != 0x80 && c != '\r') {
            ++line;
        }
    }
    return std::max(widest, line);
}

} // namespace

Rows::Rows(QList<Column> columns)
    : columns_(std::move(columns)), widest_(columns_.size()), dictionary_(columns_.size()),
      known_(columns_.size()) {
    for (int i = 0; i < columns_.size(); ++i) {
        columns_[i].heading = shell::xmlText(columns_.at(i).heading);
        widest_[i] = int(columns_.at(i).heading.size());
    }
}

// Drops the rows but keeps the columns, so the widths start again from the headings.
void Rows::clear() {
    blocks_.clear();
    row_.clear();
    cell_ = 0;
    count_ = 0;
    for (int i = 0; i < columns_.size(); ++i) {
        widest_[i] = int(columns_.at(i).heading.size());
        dictionary_[i].clear();
        known_[i].clear();
    }
}

void Rows::check(Type t) const {
    // The count is tested first, so a surplus cell never indexes past the columns.
    if (cell_ >= columns_.size() || columns_.at(cell_).type != t)
        throw seams::Failure(0, QStringLiteral("Export row: cell %1 given as the wrong kind, "
                                               "or one cell too many")
                                    .arg(cell_ + 1));
}

void Rows::text(QByteArrayView stored) {
    check(Type::Text);
    // A damaged text is repaired once here, so both files show it alike.
    const QByteArrayView utf8 = cleanUtf8(stored, scratch_);
    // 0 and the length: the bytes follow; n > 0: entry n - 1 of the dictionary.
    if (utf8.size() <= kShortText) {
        auto& known = known_[cell_];
        const QByteArray key = utf8.toByteArray();
        auto it = known.constFind(key);
        // Once the dictionary is full, texts already in it still get their number; new ones fall
        // through and are written out in the row.
        if (it == known.cend() && quint32(known.size()) < kDictionaryLimit) {
            it = known.insert(key, quint32(dictionary_[cell_].size()));
            dictionary_[cell_].push_back(key);
            widest_[cell_] = std::max(widest_[cell_], shownWidth(utf8));
        }
        if (it != known.cend()) {
            putVarint(row_, quint64(*it) + 1);
            ++cell_;
            return;
        }
    }
    putVarint(row_, 0);
    putVarint(row_, quint64(utf8.size()));
    row_.append(utf8.data(), utf8.size());
    widest_[cell_] = std::max(widest_[cell_], shownWidth(utf8));
    ++cell_;
}

void Rows::number(qint64 n, int width) {
    putVarint(row_, zigzag(n));
    widest_[cell_] = std::max(widest_[cell_], width);
    ++cell_;
}

void Rows::whole(qint64 n) {
    check(Type::Whole);
    number(n, digits(n));
}

void Rows::money(shell::Money m) {
    check(Type::Money);
    // Three more for the point and two decimals: 12345 cents is 123.45, so 3 + 3 = 6.
    number(m.cents(), digits(m.cents() / 100) + 3);
}

void Rows::date(QDate d) {
    check(Type::Date);
    // An invalid date is stored as 0, and readers get that number back.
    number(d.isValid() ? d.toJulianDay() : 0, 10);
}

void Rows::minutes(qint64 m) {
    check(Type::Minutes);
    number(m, digits(m / 60) + 3);
}

void Rows::endRow() {
    if (cell_ != columns_.size())
        throw seams::Failure(
            0,
            QStringLiteral("Export row: %1 cells for %2 columns").arg(cell_).arg(columns_.size()));
    // A block is never grown past its reserve, which would copy all of it. A row larger than the
    // block size gets a block of its own length.
    if (blocks_.empty() || blocks_.back().size() + row_.size() > blocks_.back().capacity()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(kBlockSize, row_.size()));
    }
    blocks_.back().append(row_);
    row_.clear();
    cell_ = 0;
    ++count_;
}

// Texts are views into the blocks and dictionaries, and the cell array is reused for the next row,
// so a callback that keeps anything must copy it. Returning false stops the walk and makes the
// result false.
bool Rows::forEach(const std::function<bool(const Cell* cells)>& each) const {
    std::vector<Cell> cells(columns_.size());
    for (const QByteArray& block : blocks_) {
        const char* p = block.constData();
        const char* end = p + block.size();
        while (p < end) {
            for (int i = 0; i < columns_.size(); ++i) {
                Cell& c = cells[i];
                if (columns_.at(i).type != Type::Text) {
                    c.number = unzigzag(getVarint(p));
                    continue;
                }
                const quint64 tag = getVarint(p);
                // Undoes the offset added in text(): tag 1 is entry 0.
                if (tag) {
                    const QByteArray& t = dictionary_[i][tag - 1];
                    c.text = QByteArrayView(t);
                } else {
                    const auto size = qsizetype(getVarint(p));
                    c.text = QByteArrayView(p, size);
                    p += size;
                }
            }
            if (!each(cells.data()))
                return false;
        }
    }
    return true;
}

qint64 Rows::bytesHeld() const {
    qint64 n = 0;
    // Capacity, not size, since each block reserves its full room at once.
    for (const QByteArray& b : blocks_)
        n += b.capacity();
    for (const auto& d : dictionary_)
        for (const QByteArray& t : d)
            n += t.size() * 3 + 32; // the entry, its key in the index, their headers
    return n;
}

} // namespace exporting
