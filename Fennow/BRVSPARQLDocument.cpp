/*
 * Ties a SPARQL query and its endpoint URL to a window, a file and the callbacks that run the
 * query. makeWindow creates the widgets, so it has to run before the methods that use them.
 * Reading passes from readFromURL through readFromData to replaceText, and the endpoint kept with
 * the file goes into the field last; writing saves the text first and the endpoint after it.
 * Execute hands both to a runner shared by the documents, whose completion adds the endpoint to
 * the list in the user defaults, and that list fills the field of later windows.
 */
#include "Fennow/BRVSPARQLDocument.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include "Fennow/BRVEndpointComboBox.h"
#include "Fennow/BRVEndpointList.h"
#include "Fennow/BRVSPARQLApplicationDelegate.h"
#include "Fennow/BRVSPARQLTextView.h"
#include "Fennow/Documents/BRVAlert.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/Format.h"
#include "Platform/Text.h"
#include "Platform/UserDefaults.h"

namespace {

constexpr const char* kQueryDocumentErrorDomain = "us.ombrel.fennow.query-document";
constexpr const char* kDefaultEndpointURLsKey = "defaultEndpointURLs";

// One runner for the whole process, built empty on first use. The reference lets setQueryRunner
// replace it in place, and callers test it for emptiness before calling.
BRVSPARQLDocument::QueryRunner& queryRunner() {
  static BRVSPARQLDocument::QueryRunner runner;
  return runner;
}

BRVSPARQLDocument::BrowserOpener& browserOpener() {
  static BRVSPARQLDocument::BrowserOpener opener;
  return opener;
}

QStringList toQStringList(const std::vector<std::string>& list) {
  QStringList items;
  for (const std::string& item : list) items << QString::fromStdString(item);
  return items;
}

}  // namespace

BRVSPARQLDocument::BRVSPARQLDocument() : BRVDocument(QString::fromLatin1(kTypeIdentifier)) {}

BRVSPARQLDocument::~BRVSPARQLDocument() = default;

std::unique_ptr<QMainWindow> BRVSPARQLDocument::makeWindow() {
  auto window = std::make_unique<QMainWindow>();
  // The window owns content, and content owns the widgets below. The member pointers only borrow
  // them and are valid no longer than the window.
  auto* content = new QWidget(window.get());
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);

  auto* bar = new QHBoxLayout();
  auto* label = new QLabel(QStringLiteral("Endpoint:"), content);
  endpointComboBox_ = new BRVEndpointComboBox(content);
  endpointComboBox_->setObjectName(QStringLiteral("endpointComboBox"));
  label->setBuddy(endpointComboBox_);
  executeButton_ = new QPushButton(QStringLiteral("Execute"), content);
  executeButton_->setObjectName(QStringLiteral("executeButton"));
  executeButton_->setToolTip(
      QStringLiteral("Run the query at the endpoint; with Alt held, open it in the web browser"));
  bar->addWidget(label);
  bar->addWidget(endpointComboBox_, 1);
  bar->addWidget(executeButton_);
  layout->addLayout(bar);

  textView_ = new BRVSPARQLTextView(content);
  textView_->setObjectName(QStringLiteral("textView"));
  layout->addWidget(textView_, 1);
  window->setCentralWidget(content);
  window->resize(720, 520);

  connect(executeButton_, &QPushButton::clicked, this, [this] { executeQuery(true); });
  // contentsChanged also fires when the program sets the text, so loading_ keeps a load or revert
  // from marking the document as edited.
  connect(textView_->document(), &QTextDocument::contentsChanged, this, [this] {
    if (!loading_) setDocumentEdited(true);
  });
  // Choosing or typing an endpoint is a change of the document, saved with it.
  connect(endpointComboBox_->lineEdit(), &QLineEdit::textEdited, this,
          [this] { setDocumentEdited(true); });
  // Like textEdited above, activated comes only from the user's own action. Filling the field from
  // the stored list or from a file therefore does not go through these handlers.
  connect(endpointComboBox_, QOverload<int>::of(&QComboBox::activated), this,
          [this] { setDocumentEdited(true); });
  return window;
}

void BRVSPARQLDocument::windowControllerDidLoadNib() {
  // Every query window offers the stored endpoints, untitled ones too.
  setupEndpointMenu();
  updateFont();
  textView_->setFocus();
}

void BRVSPARQLDocument::addMenus(QMenuBar* menuBar) {
  QMenu* query = menuBar->addMenu(QStringLiteral("&Query"));
  // Passes false so that the modifier keys are not looked at: the browser variant has its own
  // action and shortcut below.
  query->addAction(QStringLiteral("&Execute"), QKeySequence(Qt::CTRL | Qt::Key_Return), this,
                   [this] { executeQuery(false); });
  query->addAction(QStringLiteral("Execute in &Browser"),
                   QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Return), this,
                   [this] { executeQueryInBrowser(); });

  QMenu* format = menuBar->addMenu(QStringLiteral("F&ormat"));
  format->addAction(QStringLiteral("Shift &Right"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
                    this, [this] { textView_->shiftRight(); });
  format->addAction(QStringLiteral("Shift &Left"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
                    this, [this] { textView_->shiftLeft(); });
  format->addSeparator();
  format->addAction(QStringLiteral("Re&format Query"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                    this, [this] { textView_->reformatQuery(); });
}

void BRVSPARQLDocument::updateFont() { textView_->updateFont(); }

QString BRVSPARQLDocument::endpointURL() const { return endpointComboBox_->stringValue(); }

// Puts the first stored endpoint in the field, replacing what is there; with no list or an empty
// one the field is left alone. The provider reads the user defaults each time it is called, so
// endpoints added after this call are offered too.
void BRVSPARQLDocument::setupEndpointMenu() {
  endpointComboBox_->setItemsProvider([] {
    auto stored = defaultEndpointURLs();
    return stored ? toQStringList(*stored) : QStringList();
  });
  auto stored = defaultEndpointURLs();
  if (stored && !stored->empty())
    endpointComboBox_->setStringValue(QString::fromStdString(stored->front()));
}

// Replaces the whole text without marking the document as edited. Highlighting comes last because
// it has to see the new text.
void BRVSPARQLDocument::replaceText(const QString& text) {
  loading_ = true;
  if (loaded_) {
    // A revert is one step of the undo history, so the edits it drops can come back.
    QTextCursor cursor(textView_->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
  } else {
    // setPlainText clears the undo history, so undo after the first load cannot go back to the
    // empty editor.
    textView_->setPlainText(text);
  }
  loaded_ = true;
  loading_ = false;
  textView_->highlightSyntax();
}

// Reports an unreadable file as code 1, while readFromData reports undecodable bytes as code 2. On
// either failure the editor keeps its former text and endpoint.
bool BRVSPARQLDocument::readFromURL(const QString& path, const QString& type, Error* error) {
  QFile file(path);
  QByteArray data;
  bool read = file.open(QIODevice::ReadOnly);
  if (read) {
    data = file.readAll();
    // readAll has no failure result of its own and may return only part of the file, so the
    // device's error state decides.
    read = file.error() == QFileDevice::NoError;
  }
  if (!read) {
    std::string inner = stringWithFormat("Error loading SPARQL query from file: %@",
                                         file.errorString().toStdString());
    logFormat("%@", inner);
    BRVAlert::runModal(QString::fromStdString(stringWithFormat("Failed to read data: %@", inner)),
                       window());
    Error::set(error, kQueryDocumentErrorDomain, 1, inner);
    return false;
  }
  // Has to come before the attribute is read: it calls setupEndpointMenu, which would overwrite
  // the file's own endpoint with the first stored one.
  if (!readFromData(data, type, error)) return false;

  // A missing, empty or garbled attribute leaves the stored endpoint in the field.
  std::optional<std::string> endpoint =
      extendedAttribute(path.toStdString(), kEndpointURLExtendedAttr);
  if (endpoint && !endpoint->empty() && isValidUtf8(*endpoint))
    endpointComboBox_->setStringValue(QString::fromStdString(*endpoint));
  return true;
}

bool BRVSPARQLDocument::readFromData(const QByteArray& data, const QString&, Error* error) {
  std::string_view bytes(data.constData(), static_cast<size_t>(data.size()));
  if (!isValidUtf8(bytes)) {
    // Opening such a file empty would let the next save overwrite it with nothing.
    std::string inner = "Error loading SPARQL query from data";
    logMessage(inner);
    BRVAlert::runModal(QString::fromStdString(stringWithFormat("Failed to read data: %@", inner)),
                       window());
    Error::set(error, kQueryDocumentErrorDomain, 2, inner);
    return false;
  }
  setupEndpointMenu();
  updateFont();
  replaceText(QString::fromUtf8(data));
  return true;
}

QByteArray BRVSPARQLDocument::dataOfType(const QString&, Error*) {
  return textView_->toPlainText().toUtf8();
}

bool BRVSPARQLDocument::writeToURL(const QString& path, const QString& type, Error* error) {
  // The endpoint is attached only once the text has been written, so a failed save leaves the
  // attribute at the path untouched.
  if (!writeSafely(dataOfType(type, error), path, error)) return false;
  // A file system without extended attributes still keeps the query.
  setExtendedAttribute(path.toStdString(), kEndpointURLExtendedAttr,
                       endpointURL().toStdString());
  return true;
}

// Sends the current text, saved or not. Without a runner the call does nothing.
void BRVSPARQLDocument::executeQuery(bool fromButton) {
  if (fromButton && (QApplication::keyboardModifiers() & Qt::AltModifier)) {
    executeQueryInBrowser();
    return;
  }
  // Blanks around a typed or pasted URL are not part of it (RFC 3986, Appendix C).
  std::string endpoint = endpointURL().trimmed().toStdString();
  // The completion may run after the document has been closed; the QPointer is null by then and
  // the endpoint is not added. The endpoint is captured by value, so the list receives the URL
  // that was sent even if the field has changed since.
  QPointer<BRVSPARQLDocument> weakSelf(this);
  if (!queryRunner()) return;
  queryRunner()(textView_->toPlainText().toStdString(), endpoint, [weakSelf, endpoint] {
    if (weakSelf) weakSelf->addDefaultEndpointURL(endpoint);
  });
}

void BRVSPARQLDocument::executeQueryInBrowser() {
  if (browserOpener())
    browserOpener()(textView_->toPlainText().toStdString(),
                    endpointURL().trimmed().toStdString());
}

void BRVSPARQLDocument::setQueryRunner(QueryRunner runner) {
  queryRunner() = std::move(runner);
}

void BRVSPARQLDocument::setBrowserOpener(BrowserOpener opener) {
  browserOpener() = std::move(opener);
}

// Reads the list, adds to it and writes it back. A list that was not stored yet counts as empty.
void BRVSPARQLDocument::addDefaultEndpointURL(const std::string& endpoint) {
  auto stored = defaultEndpointURLs();
  setDefaultEndpointURLs(
      BRVEndpointList::addingEndpoint(stored ? *stored : std::vector<std::string>(), endpoint));
}

// A failed write is only logged. Callers get no result, so they cannot tell that the list was not
// stored.
void BRVSPARQLDocument::setDefaultEndpointURLs(const std::vector<std::string>& endpoints) {
  Error error;
  if (!UserDefaults::standardUserDefaults().setStringArray(endpoints, kDefaultEndpointURLsKey,
                                                           &error))
    logFormat("Storing the endpoint list failed: %@", error.description());
}

std::optional<std::vector<std::string>> BRVSPARQLDocument::defaultEndpointURLs() {
  return UserDefaults::standardUserDefaults().stringArrayForKey(kDefaultEndpointURLsKey);
}
