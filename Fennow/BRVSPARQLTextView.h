#pragma once

#include <QColor>
#include <QPlainTextEdit>

#include <functional>
#include <optional>

class BRVLineNumberRuler;
class BRVSPARQLSyntaxHighlighter;
class QTextBlock;

// The query editor: a plain-text view with a line-number ruler whose whole text is lexed
// and coloured again after every edit. The editing aids (indentation, completion, bracket
// flashing, reformatting) hook into the key and selection handling of this class.
class BRVSPARQLTextView : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit BRVSPARQLTextView(QWidget* parent = nullptr);
  ~BRVSPARQLTextView() override;

  // The ruler, the colouring after every edit and the plain-text settings.
  void setupLineViewAndStuff();
  // The system's fixed-width font at 13 points.
  void updateFont();
  // Colours the whole text.
  void highlightSyntax();

  static std::optional<QColor> colorForSPARQLTokenType(int64_t type);

  BRVLineNumberRuler* lineNumberRuler() const { return ruler_; }
  BRVSPARQLSyntaxHighlighter* syntaxHighlighter() const { return highlighter_; }

  // For the ruler, which draws beside the visible blocks.
  QTextBlock firstVisibleBlockForRuler() const;
  QRectF blockBoundsForRuler(const QTextBlock& block) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void updateRulerWidth();
  void updateRuler(const QRect& rect, int dy);

  BRVLineNumberRuler* ruler_ = nullptr;
  BRVSPARQLSyntaxHighlighter* highlighter_ = nullptr;
  bool highlighting_ = false;
};
