// Blocks of lines in a counted treap: lookups, appending and edits of TTextStore.
#include "colorlog/TextStore.h"

#include <algorithm>
#include <utility>

namespace {

// A block is what one edit copies and what a lookup searches line by line, so both
// limits bound the cost of an edit; they are large enough that the tree's nodes
// cost well under a byte per line. A longer line gets a block of its own.
constexpr std::size_t kMaxBlockLines = 256;
constexpr std::size_t kMaxBlockBytes = 8 * 1024;

constexpr std::int64_t kSeparatorLength = 2;  // CR LF

template <typename T>
void shrinkIfSlack(std::vector<T>& v) {
    // A little slack is cheaper than the copy that would remove it.
    if (v.capacity() - v.size() > v.capacity() / 8) v.shrink_to_fit();
}

}  // namespace

struct TTextStore::Node {
    Block block;
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;
    std::uint32_t priority;
    // Of the whole subtree.
    std::size_t blocks = 1;
    std::size_t lines = 0;
    std::uint64_t bytes = 0;
    std::size_t maxLength = 0;

    Node(Block b, std::uint32_t p) : block(std::move(b)), priority(p) { pull(); }

    static std::size_t blocksOf(const std::unique_ptr<Node>& t) { return t ? t->blocks : 0; }
    static std::size_t linesOf(const std::unique_ptr<Node>& t) { return t ? t->lines : 0; }
    static std::uint64_t bytesOf(const std::unique_ptr<Node>& t) { return t ? t->bytes : 0; }
    static std::uint64_t charsOf(const std::unique_ptr<Node>& t) {
        return t ? t->bytes + 2 * static_cast<std::uint64_t>(t->lines) : 0;
    }

    void pull() {
        blocks = 1 + blocksOf(left) + blocksOf(right);
        lines = block.lines() + linesOf(left) + linesOf(right);
        bytes = block.bytes.size() + bytesOf(left) + bytesOf(right);
        maxLength = block.maxLength;
        if (left) maxLength = std::max(maxLength, left->maxLength);
        if (right) maxLength = std::max(maxLength, right->maxLength);
    }

    static std::unique_ptr<Node> merge(std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
        if (!a) return b;
        if (!b) return a;
        if (a->priority >= b->priority) {
            a->right = merge(std::move(a->right), std::move(b));
            a->pull();
            return a;
        }
        b->left = merge(std::move(a), std::move(b->left));
        b->pull();
        return b;
    }

    // The first `count` blocks of `t` go to `left`, the rest to `right`.
    static void split(std::unique_ptr<Node> t, std::size_t count, std::unique_ptr<Node>& left,
                      std::unique_ptr<Node>& right) {
        if (!t) {
            left.reset();
            right.reset();
            return;
        }
        const std::size_t leftBlocks = blocksOf(t->left);
        if (count <= leftBlocks) {
            split(std::move(t->left), count, left, t->left);
            t->pull();
            right = std::move(t);
        } else {
            split(std::move(t->right), count - leftBlocks - 1, t->right, right);
            t->pull();
            left = std::move(t);
        }
    }
};

// Lays lines out into new blocks as they are fed, a piece of a line at a time.
class TTextStore::Builder {
public:
    void append(std::string_view piece) {
        // The line under way no longer fits beside the finished ones: it moves to a
        // block of its own before it grows, so that it is copied once at most.
        if (current_.lines() > 0 && current_.bytes.size() + piece.size() > kMaxBlockBytes) {
            Block next;
            const auto lineStart = static_cast<std::ptrdiff_t>(current_.ends.back());
            next.bytes.assign(current_.bytes.begin() + lineStart, current_.bytes.end());
            current_.bytes.resize(current_.ends.back());
            close();
            current_ = std::move(next);
        }
        current_.bytes.insert(current_.bytes.end(), piece.begin(), piece.end());
    }

    void endLine() {
        const std::uint64_t start = current_.lines() == 0 ? 0 : current_.ends.back();
        current_.ends.push_back(current_.bytes.size());
        current_.maxLength =
            std::max(current_.maxLength, static_cast<std::size_t>(current_.bytes.size() - start));
        if (current_.lines() >= kMaxBlockLines || current_.bytes.size() >= kMaxBlockBytes) close();
    }

    void appendLines(const Block& block, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            append(block.line(i));
            endLine();
        }
    }

    // Feeds `bytes`, ending a line at each CR LF, lone CR and lone LF; the last piece
    // stays open. Answers how many chars the text takes in the store.
    std::int64_t appendText(std::string_view bytes, std::size_t& breaks) {
        std::int64_t chars = 0;
        while (true) {
            const std::size_t at = bytes.find_first_of("\r\n");
            append(bytes.substr(0, at));
            if (at == std::string_view::npos)
                return chars + static_cast<std::int64_t>(bytes.size());
            chars += static_cast<std::int64_t>(at) + kSeparatorLength;
            endLine();
            ++breaks;
            const bool pair = bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n';
            bytes.remove_prefix(at + (pair ? 2 : 1));
        }
    }

    std::vector<Block> finish() {
        if (current_.lines() > 0) close();
        return std::move(blocks_);
    }

private:
    void close() {
        shrinkIfSlack(current_.bytes);
        shrinkIfSlack(current_.ends);
        blocks_.push_back(std::move(current_));
        current_ = Block{};
    }

    std::vector<Block> blocks_;
    Block current_;
};

namespace {

// Two neighbouring blocks that fit in one are worth the copy that joins them: with
// no such pair where an edit passed, blocks stay half full on average whatever the
// sequence of edits.
template <typename B>
bool fitTogether(const B& a, const B& b) {
    return a.lines() + b.lines() <= kMaxBlockLines &&
           a.bytes.size() + b.bytes.size() <= kMaxBlockBytes;
}

template <typename B>
void joinInto(B& a, const B& b) {
    const std::uint64_t shift = a.bytes.size();
    a.bytes.insert(a.bytes.end(), b.bytes.begin(), b.bytes.end());
    a.ends.reserve(a.ends.size() + b.ends.size());
    for (const std::uint64_t end : b.ends) a.ends.push_back(shift + end);
    a.maxLength = std::max(a.maxLength, b.maxLength);
    shrinkIfSlack(a.bytes);
}

}  // namespace

TTextStore::TTextStore() = default;
TTextStore::~TTextStore() = default;
TTextStore::TTextStore(TTextStore&&) noexcept = default;
TTextStore& TTextStore::operator=(TTextStore&&) noexcept = default;

std::uint32_t TTextStore::nextPriority() {
    // xorshift64*: the treap needs priorities independent of the positions only.
    seed_ ^= seed_ >> 12;
    seed_ ^= seed_ << 25;
    seed_ ^= seed_ >> 27;
    return static_cast<std::uint32_t>((seed_ * 0x2545F4914F6CDD1Du) >> 32);
}

std::size_t TTextStore::treeLines() const {
    return Node::linesOf(root_);
}

std::uint64_t TTextStore::treeBytes() const {
    return Node::bytesOf(root_);
}

std::int64_t TTextStore::treeChars() const {
    return static_cast<std::int64_t>(Node::charsOf(root_));
}

std::size_t TTextStore::maxLineLength() const {
    return std::max(root_ ? root_->maxLength : 0, tail_.maxLength);
}

void TTextStore::clear() {
    ++edits_;
    root_.reset();
    tail_ = Block{};
    tailReserve_ = 0;
}

void TTextStore::sealTail(bool full) {
    if (tail_.lines() == 0) return;
    if (full) {
        // The next block reserves a little more than this one filled, so it rarely
        // grows by copying and rarely ends with slack worth a copy to remove.
        tailReserve_ = std::min(kMaxBlockBytes, tail_.bytes.size() + tail_.bytes.size() / 16);
        shrinkIfSlack(tail_.bytes);
        shrinkIfSlack(tail_.ends);
    }
    root_ = Node::merge(std::move(root_), std::make_unique<Node>(std::move(tail_), nextPriority()));
    tail_ = Block{};
}

void TTextStore::appendLine(std::string_view bytes) {
    if (tail_.lines() >= kMaxBlockLines ||
        (tail_.lines() > 0 && tail_.bytes.size() + bytes.size() > kMaxBlockBytes))
        sealTail(true);
    if (tail_.lines() == 0 && root_) {
        // After an edit the newest block went into the tree; taking it back while it
        // has room keeps the blocks full when appending resumes.
        const Node* last = root_.get();
        while (last->right) last = last->right.get();
        if (last->block.lines() < kMaxBlockLines &&
            last->block.bytes.size() + bytes.size() <= kMaxBlockBytes) {
            const std::size_t before = root_->blocks - 1;
            std::unique_ptr<Node> rest;
            std::unique_ptr<Node> lastNode;
            Node::split(std::move(root_), before, rest, lastNode);
            root_ = std::move(rest);
            tail_ = std::move(lastNode->block);
        }
    }
    if (tail_.lines() == 0) tail_.bytes.reserve(std::max(bytes.size(), tailReserve_));

    const std::size_t oldSize = tail_.bytes.size();
    tail_.bytes.insert(tail_.bytes.end(), bytes.begin(), bytes.end());
    try {
        tail_.ends.push_back(tail_.bytes.size());
    } catch (...) {
        // A failed allocation leaves the store as it was.
        tail_.bytes.resize(oldSize);
        throw;
    }
    tail_.maxLength = std::max(tail_.maxLength, bytes.size());
}

TTextStore::Found TTextStore::findLine(std::size_t line) const {
    const std::size_t inTree = treeLines();
    if (line >= inTree) return {&tail_, Node::blocksOf(root_), inTree, treeChars()};
    const Node* t = root_.get();
    Found found{nullptr, 0, 0, 0};
    std::uint64_t bytesBefore = 0;
    while (true) {
        const std::size_t leftLines = Node::linesOf(t->left);
        if (line < leftLines) {
            t = t->left.get();
            continue;
        }
        found.rank += Node::blocksOf(t->left);
        found.firstLine += leftLines;
        bytesBefore += Node::bytesOf(t->left);
        line -= leftLines;
        if (line < t->block.lines()) break;
        line -= t->block.lines();
        found.rank += 1;
        found.firstLine += t->block.lines();
        bytesBefore += t->block.bytes.size();
        t = t->right.get();
    }
    found.block = &t->block;
    found.firstChar = static_cast<std::int64_t>(bytesBefore) +
                      kSeparatorLength * static_cast<std::int64_t>(found.firstLine);
    return found;
}

TTextStore::Found TTextStore::findChar(std::int64_t ch) const {
    const std::int64_t inTree = treeChars();
    if (ch >= inTree) return {&tail_, Node::blocksOf(root_), treeLines(), inTree};
    auto rest = static_cast<std::uint64_t>(ch);
    const Node* t = root_.get();
    Found found{nullptr, 0, 0, 0};
    while (true) {
        const std::uint64_t leftChars = Node::charsOf(t->left);
        if (rest < leftChars) {
            t = t->left.get();
            continue;
        }
        found.rank += Node::blocksOf(t->left);
        found.firstLine += Node::linesOf(t->left);
        found.firstChar += static_cast<std::int64_t>(leftChars);
        rest -= leftChars;
        if (rest < t->block.chars()) break;
        rest -= t->block.chars();
        found.rank += 1;
        found.firstLine += t->block.lines();
        found.firstChar += static_cast<std::int64_t>(t->block.chars());
        t = t->right.get();
    }
    found.block = &t->block;
    return found;
}

std::string_view TTextStore::line(std::size_t i) const {
    if (i >= lineCount()) return {};
    const Found found = findLine(i);
    return found.block->line(i - found.firstLine);
}

std::size_t TTextStore::blockCount() const {
    return Node::blocksOf(root_) + (tail_.lines() > 0 ? 1 : 0);
}

TTextStore::TBlockView TTextStore::blockOfLine(std::size_t line) const {
    if (line >= lineCount()) return {};
    const Found found = findLine(line);
    const Block& b = *found.block;
    return {std::string_view(b.bytes.data(), b.bytes.size()), std::span(b.ends), found.firstLine};
}

std::int64_t TTextStore::textLength() const {
    const std::size_t n = lineCount();
    if (n == 0) return 0;
    return static_cast<std::int64_t>(byteCount()) +
           kSeparatorLength * static_cast<std::int64_t>(n - 1);
}

std::int64_t TTextStore::lineIndex(std::size_t line) const {
    const std::size_t n = lineCount();
    if (line == n) return textLength();
    if (line > n) return -1;
    const Found found = findLine(line);
    const std::size_t local = line - found.firstLine;
    return found.firstChar + static_cast<std::int64_t>(found.block->start(local)) +
           kSeparatorLength * static_cast<std::int64_t>(local);
}

std::size_t TTextStore::lineFromChar(std::int64_t ch) const {
    const std::size_t n = lineCount();
    if (n == 0 || ch <= 0) return 0;
    if (ch >= textLength()) return n - 1;
    const Found found = findChar(ch);
    const Block& block = *found.block;
    const auto local = static_cast<std::uint64_t>(ch - found.firstChar);
    // Largest line of the block whose first char is at or before ch.
    std::size_t lo = 0;
    std::size_t hi = block.lines() - 1;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (block.start(mid) + 2 * static_cast<std::uint64_t>(mid) <= local)
            lo = mid;
        else
            hi = mid - 1;
    }
    return found.firstLine + lo;
}

std::string TTextStore::textRange(std::int64_t from, std::int64_t to) const {
    const std::int64_t length = textLength();
    from = std::clamp<std::int64_t>(from, 0, length);
    to = std::clamp<std::int64_t>(to, 0, length);
    std::string out;
    if (from >= to) return out;
    out.reserve(static_cast<std::size_t>(to - from));

    // One look-up per line: a paint fetches its visible lines this way, and
    // the cost must follow them, not the log.
    std::size_t i = lineFromChar(from);
    std::int64_t start = lineIndex(i);
    std::int64_t pos = from;
    while (pos < to) {
        const std::string_view text = line(i);
        const std::int64_t end = start + static_cast<std::int64_t>(text.size());
        if (pos < end) {
            const std::int64_t stop = std::min(to, end);
            out.append(text.substr(static_cast<std::size_t>(pos - start),
                                   static_cast<std::size_t>(stop - pos)));
            pos = stop;
        }
        // The separator after line i, or the part of it inside the range.
        if (pos < to && pos == end) {
            out.push_back('\r');
            ++pos;
        }
        if (pos < to && pos == end + 1) {
            out.push_back('\n');
            ++pos;
        }
        ++i;
        start = end + kSeparatorLength;
    }
    return out;
}

TTextStore::TEdit TTextStore::insert(std::int64_t pos, std::string_view bytes) {
    return replace(pos, pos, bytes);
}

TTextStore::TEdit TTextStore::erase(std::int64_t from, std::int64_t to) {
    return replace(from, to, {});
}

TTextStore::TEdit TTextStore::replace(std::int64_t from, std::int64_t to, std::string_view bytes) {
    const std::int64_t length = textLength();
    from = std::clamp<std::int64_t>(from, 0, length);
    to = std::clamp<std::int64_t>(to, 0, length);
    if (to < from) std::swap(from, to);
    const bool inserting = from == to;
    // No edit may leave a CR without its LF: an end inside a pair moves out of it,
    // the start to before the CR, the end of an erased range to after the LF.
    const std::size_t a = lineFromChar(from);
    const std::int64_t aStart = lineIndex(a);
    from = std::min(from, aStart + static_cast<std::int64_t>(lineLength(a)));
    if (inserting) to = from;
    std::size_t b = lineFromChar(to);
    std::int64_t bStart = lineIndex(b);
    if (const std::int64_t bEnd = bStart + static_cast<std::int64_t>(lineLength(b)); to > bEnd) {
        to = bEnd + kSeparatorLength;
        b = lineFromChar(to);
        bStart = lineIndex(b);
    }

    ++edits_;
    TEdit edit;
    edit.from = from;
    edit.removed = to - from;
    edit.end = from;
    edit.firstLine = a;
    if (from == to && bytes.empty()) return edit;
    const auto headLength = static_cast<std::size_t>(from - aStart);
    const auto tailFrom = static_cast<std::size_t>(to - bStart);

    sealTail(false);
    Builder builder;
    std::size_t breaks = 0;
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;
    if (root_) {
        // The blocks holding lines a to b are laid out afresh from their lines
        // before the range, the inserted text and their lines after it.
        const Found first = findLine(a);
        const Found last = findLine(b);
        std::unique_ptr<Node> replaced;
        Node::split(std::move(root_), first.rank, left, right);
        Node::split(std::move(right), last.rank - first.rank + 1, replaced, right);
        const std::size_t aLocal = a - first.firstLine;
        const std::size_t bLocal = b - last.firstLine;
        builder.appendLines(*first.block, 0, aLocal);
        builder.append(first.block->line(aLocal).substr(0, headLength));
        edit.end = from + builder.appendText(bytes, breaks);
        builder.append(last.block->line(bLocal).substr(tailFrom));
        builder.endLine();
        builder.appendLines(*last.block, bLocal + 1, last.block->lines());
        edit.oldLines = b - a + 1;
    } else {
        edit.end = builder.appendText(bytes, breaks);
        builder.endLine();
    }
    edit.newLines = breaks + 1;

    std::vector<Block> blocks = builder.finish();
    if (left) {
        const std::size_t before = left->blocks - 1;
        const Node* last = left.get();
        while (last->right) last = last->right.get();
        if (fitTogether(last->block, blocks.front())) {
            std::unique_ptr<Node> joined;
            Node::split(std::move(left), before, left, joined);
            joinInto(joined->block, blocks.front());
            blocks.front() = std::move(joined->block);
        }
    }
    if (right) {
        const Node* first = right.get();
        while (first->left) first = first->left.get();
        if (fitTogether(blocks.back(), first->block)) {
            std::unique_ptr<Node> joined;
            Node::split(std::move(right), 1, joined, right);
            joinInto(blocks.back(), joined->block);
        }
    }
    std::unique_ptr<Node> built;
    for (Block& block : blocks)
        built =
            Node::merge(std::move(built), std::make_unique<Node>(std::move(block), nextPriority()));
    root_ = Node::merge(Node::merge(std::move(left), std::move(built)), std::move(right));
    if (lineCount() == 1 && byteCount() == 0) {
        root_.reset();
        edit.newLines = 0;
    }
    return edit;
}
