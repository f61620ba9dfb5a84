// Reading back the PDF files that printing writes, with poppler's command
// line tools (poppler-utils, installed by scripts/setup): the pages with
// their sizes, the text of a page and where its words stand, the fonts.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <ostream>
#include <vector>

// Texts read back show as texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace pdf {

// Output of one of the tools; a tool that is missing or fails is a test
// failure, not a skip.
inline QString Run(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  if (!p.waitForStarted(10000)) {
    ADD_FAILURE() << tool.toStdString() << " did not start: scripts/setup installs poppler-utils";
    return {};
  }
  p.waitForFinished(30000);
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    ADD_FAILURE() << tool.toStdString() << " failed: " << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Page sizes in points, in page order, each as "WxH" rounded to whole points.
inline std::vector<QString> PageSizes(const QString& file) {
  const QString info = Run(QStringLiteral("pdfinfo"), {"-f", "1", "-l", "9999", file});
  std::vector<QString> sizes;
  static const QRegularExpression line(QStringLiteral(R"(^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)"),
                                       QRegularExpression::MultilineOption);
  for (auto it = line.globalMatch(info); it.hasNext();) {
    const auto m = it.next();
    sizes.push_back(QString::number(qRound(m.captured(1).toDouble())) + "x" +
                    QString::number(qRound(m.captured(2).toDouble())));
  }
  return sizes;
}

// The text of one page (1-based), its runs of white space made single blanks.
inline QString PageText(const QString& file, int page) {
  return Run(QStringLiteral("pdftotext"), {"-f", QString::number(page), "-l", QString::number(page), file, "-"})
      .simplified();
}

// The texts of every page, in page order.
inline std::vector<QString> PageTexts(const QString& file) {
  std::vector<QString> texts;
  const size_t n = PageSizes(file).size();
  for (size_t i = 0; i < n; ++i) texts.push_back(PageText(file, int(i) + 1));
  return texts;
}

struct Word {
  QString text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // points from the page's top left
};

// The words of one page (1-based) with their boxes.
inline std::vector<Word> PageWords(const QString& file, int page) {
  const QString html = Run(QStringLiteral("pdftotext"),
                           {"-bbox", "-f", QString::number(page), "-l", QString::number(page), file, "-"});
  static const QRegularExpression word(QStringLiteral(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
  std::vector<Word> words;
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    QString text = m.captured(5);
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    words.push_back({text, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                     m.captured(4).toDouble()});
  }
  return words;
}

struct Font {
  QString name, type;
  bool embedded = false;
};

// The fonts the file uses, as pdffonts lists them.
inline std::vector<Font> Fonts(const QString& file) {
  const QStringList lines = Run(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  std::vector<Font> fonts;
  // Two heading lines; then name, type words, encoding, emb, sub, uni, object, id.
  for (qsizetype i = 2; i < lines.size(); ++i) {
    const QStringList f = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() < 7) continue;
    fonts.push_back({f.first(), f.mid(1, f.size() - 7).join(QLatin1Char(' ')), f[f.size() - 5] == "yes"});
  }
  return fonts;
}

}  // namespace pdf
