// The man page against the program: its COMMANDS section lists the command
// table's syntax in the quick help's order, and its OPTIONS section every
// option the usage text names.
#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "runner/Commands.h"

namespace {

// The roff source, as configured into the build.
std::vector<std::string> pageLines() {
    std::ifstream in(PIMBREL_MAN_PAGE);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The tags of a section's `.TP` items (the line after each `.TP`), their
// font request cut off and `\-` read as "-".
std::vector<std::string> itemTags(const std::vector<std::string>& page,
                                  const std::string& section) {
    std::vector<std::string> tags;
    bool inside = false;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i].rfind(".SH ", 0) == 0) inside = page[i] == ".SH " + section;
        if (!inside || page[i] != ".TP" || i + 1 >= page.size()) continue;
        std::string tag = page[i + 1];
        if (const std::size_t blank = tag.find(' '); tag[0] == '.' && blank != std::string::npos)
            tag = tag.substr(blank + 1);
        for (std::size_t at; (at = tag.find("\\-")) != std::string::npos;) tag.erase(at, 1);
        tags.push_back(tag);
    }
    return tags;
}

TEST(ManPage, ListsEveryCommandWithItsSyntaxInTheQuickHelpsOrder) {
    const std::vector<std::string> page = pageLines();
    ASSERT_FALSE(page.empty()) << "cannot read " << PIMBREL_MAN_PAGE;
    std::map<int, std::string> byHelpLine;
    for (const TCommand& c : commandTable()) byHelpLine[c.helpLine] = c.syntax;
    std::vector<std::string> want;
    for (const auto& [line, syntax] : byHelpLine) want.push_back(syntax);
    EXPECT_EQ(itemTags(page, "COMMANDS"), want);
}

TEST(ManPage, DescribesEveryOptionOfTheUsage) {
    const std::vector<std::string> page = pageLines();
    ASSERT_FALSE(page.empty()) << "cannot read " << PIMBREL_MAN_PAGE;
    std::string tags;
    for (const std::string& tag : itemTags(page, "OPTIONS")) tags += " " + tag + " ";
    // The usage's own lines: two blanks, then the option's names.
    std::istringstream usage(usageText());
    // Qt's expressions, not the C++ library's: GCC 12 warns about its own
    // std::regex code under the address sanitizer.
    const QRegularExpression option("(^|[ ,])(--?[a-z][a-z-]*)");
    const QString allTags = QString::fromStdString(tags);
    int seen = 0;
    for (std::string line; std::getline(usage, line);) {
        if (line.rfind("  -", 0) != 0) continue;
        const QString names = QString::fromStdString(line.substr(0, line.find("  ", 2)));
        for (const QRegularExpressionMatch& m : option.globalMatch(names)) {
            const QString name = m.captured(2);
            ++seen;
            EXPECT_TRUE(allTags.contains(
                QRegularExpression("[ ,]" + QRegularExpression::escape(name) + "([ =,]|$)")))
                << name.toStdString() << " is not an item of OPTIONS";
        }
    }
    EXPECT_GE(seen, 5) << "the usage's options were not found";
}

}  // namespace
