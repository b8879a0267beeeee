#include "toml_depth.h"

#include <vector>

namespace bench
{
namespace
{

// One pass over the text, keeping only what the depth needs: where keys and
// values begin, the open [ and { with their depths, strings and comments
// skipped.
class DepthScan
{
  public:
    DepthScan(std::string_view text, int limit) : text_(text), limit_(limit) {}

    std::optional<long> run()
    {
        while (at_ < text_.size() && !deep_) {
            const char c = text_[at_];
            if (c == '\n') {
                newline();
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++at_;
            } else if (c == '#') {
                skip_comment();
            } else if (expect_ == Expect::key) {
                key_or_header();
            } else if (expect_ == Expect::value) {
                value();
            } else {
                after_value();
            }
        }
        return deep_ ? std::optional<long>(deep_line_) : std::nullopt;
    }

  private:
    enum class Expect { key, value, after_value };
    struct Open {
        char closes; // ']' or '}'
        int depth;   // the depth of the array or table
    };

    void newline()
    {
        ++line_;
        ++at_;
        if (open_.empty()) {
            expect_ = Expect::key;
        }
    }

    void skip_comment()
    {
        while (at_ < text_.size() && text_[at_] != '\n') {
            ++at_;
        }
    }

    void reach(int depth)
    {
        if (depth > limit_ && !deep_) {
            deep_ = true;
            deep_line_ = line_;
        }
    }

    // A quoted string, on one line or in three quotes; at_ on its first
    // quote.
    void skip_string()
    {
        const char quote = text_[at_];
        const bool basic = quote == '"';
        const std::string_view three = basic ? "\"\"\"" : "'''";
        const bool multi = text_.substr(at_, 3) == three;
        at_ += multi ? 3 : 1;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (basic && c == '\\') {
                line_ += at_ + 1 < text_.size() && text_[at_ + 1] == '\n' ? 1 : 0;
                at_ += 2;
                continue;
            }
            if (c == '\n') {
                if (!multi) {
                    return; // never closed: the parser says so
                }
                ++line_;
            } else if (c == quote && !multi) {
                ++at_;
                return;
            } else if (c == quote && text_.substr(at_, 3) == three) {
                at_ += 3;
                // Up to two more quotes still belong to the string.
                while (at_ < text_.size() && text_[at_] == quote) {
                    ++at_;
                }
                return;
            }
            ++at_;
        }
    }

    // The parts of a dotted key or header up to `end` (or a line's end).
    int key_parts(char end)
    {
        int parts = 1;
        while (at_ < text_.size() && text_[at_] != end && text_[at_] != '\n') {
            const char c = text_[at_];
            if (c == '"' || c == '\'') {
                skip_string();
                continue;
            }
            parts += c == '.' ? 1 : 0;
            ++at_;
        }
        return parts;
    }

    int parent_depth() const { return open_.empty() ? table_depth_ : open_.back().depth; }

    void key_or_header()
    {
        if (open_.empty() && text_[at_] == '[') {
            at_ += text_.substr(at_, 2) == "[[" ? 2 : 1;
            table_depth_ = key_parts(']');
            reach(table_depth_);
            while (at_ < text_.size() && text_[at_] == ']') {
                ++at_;
            }
            expect_ = Expect::after_value;
            return;
        }
        if (!open_.empty() && open_.back().closes == '}' && text_[at_] == '}') {
            after_value(); // an empty inline table
            return;
        }
        value_depth_ = parent_depth() + key_parts('=');
        reach(value_depth_ - 1); // the tables its dots make
        if (at_ < text_.size() && text_[at_] == '=') {
            ++at_;
        }
        expect_ = Expect::value;
    }

    void value()
    {
        const char c = text_[at_];
        if (c == '[' || c == '{') {
            reach(value_depth_);
            open_.push_back({c == '[' ? ']' : '}', value_depth_});
            ++at_;
            value_depth_ += 1; // an array's values
            expect_ = c == '[' ? Expect::value : Expect::key;
            return;
        }
        if (c == ']' && !open_.empty() && open_.back().closes == ']') {
            after_value(); // an empty array, or a comma before its end
            return;
        }
        if (c == '"' || c == '\'') {
            skip_string();
        } else {
            while (at_ < text_.size() &&
                   std::string_view(",]}\n# \t\r").find(text_[at_]) == std::string_view::npos) {
                ++at_;
            }
        }
        expect_ = Expect::after_value;
    }

    void after_value()
    {
        const char c = text_[at_++];
        if (open_.empty()) {
            return; // the rest of a line the parser refuses
        }
        if (c == ',') {
            const bool array = open_.back().closes == ']';
            expect_ = array ? Expect::value : Expect::key;
            value_depth_ = open_.back().depth + 1;
        } else if (c == open_.back().closes) {
            open_.pop_back();
            expect_ = Expect::after_value;
            if (!open_.empty()) {
                value_depth_ = open_.back().depth + 1;
            }
        }
    }

    std::string_view text_;
    int limit_;
    std::size_t at_ = 0;
    long line_ = 1;
    Expect expect_ = Expect::key;
    int table_depth_ = 0; // the last header's
    int value_depth_ = 0; // the depth an array or table opened now would have
    std::vector<Open> open_;
    bool deep_ = false;
    long deep_line_ = 0;
};

} // namespace

std::optional<long> line_nested_deeper(std::string_view text, int limit)
{
    return DepthScan(text, limit).run();
}

} // namespace bench
