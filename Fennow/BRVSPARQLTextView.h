#pragma once

#include <QColor>
#include <QPlainTextEdit>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Fennow/BRVPrefixDictionary.h"
#include "Fennow/BRVSPARQLEditing.h"

class BRVLineNumberRuler;
class BRVSPARQLSyntaxHighlighter;
class QTextBlock;
class QTimer;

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

  // The typing entry: inserts the text, then indents after a typed line break, "}" or "]"
  // (text of one character only). One undo step.
  void insertText(const QString& text);

  // Moves the lines of the selection by a level of four spaces, as one undo step.
  void TE_doUserIndentByNumberOfLevels(int levels);
  void shiftLeft() { TE_doUserIndentByNumberOfLevels(-1); }
  void shiftRight() { TE_doUserIndentByNumberOfLevels(1); }

  // The process-wide prefix dictionary (never waits for the network).
  static std::optional<BRVPrefixMap> loadPrefixDictionary();
  // The range a completion replaces: empty, right after the colon of a "prefix:" word that
  // ends at the caret; location kBRVNotFound otherwise.
  BRVTextSpan rangeForUserCompletion() const;
  std::vector<std::string> completionsForPartialWordRange() const;

  // Rewrites the whole query in the standard layout, one undo step, and selects it.
  void reformatQuery();

  // The highlight of the opening bracket that a typed closing bracket matched; it goes when
  // the flash timer fires.
  std::optional<BRVTextSpan> flashedRange() const { return flashed_; }
  QTimer* flashTimer() const { return flashTimer_; }
  static constexpr int kFlashMilliseconds = 800;

 public slots:
  // Completes the word before the caret (the menu command).
  void complete();

  BRVLineNumberRuler* lineNumberRuler() const { return ruler_; }
  BRVSPARQLSyntaxHighlighter* syntaxHighlighter() const { return highlighter_; }

  // For the ruler, which draws beside the visible blocks.
  QTextBlock firstVisibleBlockForRuler() const;
  QRectF blockBoundsForRuler(const QTextBlock& block) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void textViewDidChangeSelection();
  void showFindIndicatorForRange(BRVTextSpan range);
  void endFlash();

  void updateRulerWidth();
  void updateRuler(const QRect& rect, int dy);

  BRVLineNumberRuler* ruler_ = nullptr;
  BRVSPARQLSyntaxHighlighter* highlighter_ = nullptr;
  bool highlighting_ = false;
  // Set while a key press is being handled: only those move the caret for a flash.
  bool inKeyPress_ = false;
  BRVTextSpan previousSelection_;
  std::optional<BRVTextSpan> flashed_;
  QTimer* flashTimer_ = nullptr;
};
