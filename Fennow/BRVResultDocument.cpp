/*
 * Loads SPARQL results from XML or JSON into a table, shows and sorts them in a window, and writes
 * them back as XML. Reading fills table_, which the view's model displays; setupTableView() does
 * nothing until makeWindow() has made the model, so reading also works before there is a window,
 * and the window's load hook then fills the view. The origin travels beside the data in extended
 * attributes: taken up after a successful read and written after a successful save.
 */
#include "Fennow/BRVResultDocument.h"

#include <QHeaderView>
#include <QMainWindow>
#include <QTableView>

#include "Brevane/BRVSPARQLResultsJSONParser.h"
#include "Brevane/BRVSPARQLResultsXMLParser.h"
#include "Brevane/BRVVariable.h"
#include "Fennow/BRVResultsTableModel.h"
#include "Fennow/BRVResultsTableView.h"
#include "Fennow/BRVSPARQLApplicationDelegate.h"
#include "Fennow/Documents/BRVAlert.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/Format.h"
#include "Quarvex/Serializers/QVXSPARQLResultsXMLSerializer.h"

namespace {
constexpr const char* kResultDocumentErrorDomain = "us.ombrel.fennow.result-document";
}

BRVResultDocument::BRVResultDocument(QString type) : BRVDocument(std::move(type)) {}

BRVResultDocument::~BRVResultDocument() = default;

std::unique_ptr<QMainWindow> BRVResultDocument::makeWindow() {
  auto window = std::make_unique<QMainWindow>();
  tableView_ = new BRVResultsTableView(&table_, window.get());
  tableView_->setObjectName(QStringLiteral("tableView"));
  model_ = new BRVResultsTableModel(&table_, this);
  tableView_->setModel(model_);
  // The table sorts its own rows, so Qt's sorting stays off and header clicks are handled by the
  // connection below.
  tableView_->setSortingEnabled(false);
  tableView_->setAlternatingRowColors(true);
  tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableView_->setWordWrap(false);
  tableView_->verticalHeader()->setVisible(false);
  tableView_->verticalHeader()->setDefaultSectionSize(tableView_->fontMetrics().height() + 6);
  QHeaderView* header = tableView_->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  header->setHighlightSections(true);
  connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
    const auto& names = model_->columnNames();
    // Clicks arrive as a position but the table sorts by name; the range check covers a position
    // without a column.
    if (section >= 0 && static_cast<size_t>(section) < names.size())
      clickColumn(names[static_cast<size_t>(section)]);
  });
  window->setCentralWidget(tableView_);
  window->resize(640, 420);
  return window;
}

void BRVResultDocument::windowControllerDidLoadNib() { setupTableView(); }

void BRVResultDocument::setupTableView() {
  if (!model_) return;
  model_->reload();
  updateSortIndicator();
}

void BRVResultDocument::clickColumn(const std::string& name) {
  table_.clickColumn(name);
  // The rows are sorted even without a window; the view only has to catch up.
  if (!model_) return;
  model_->reload();
  updateSortIndicator();
}

void BRVResultDocument::updateSortIndicator() {
  QHeaderView* header = tableView_->horizontalHeader();
  // No column clicked yet gives -1, and a negative section hides the arrow.
  int section = table_.lastColumn() ? model_->sectionOfColumn(*table_.lastColumn()) : -1;
  if (section < 0) {
    header->setSortIndicatorShown(false);
    return;
  }
  header->setSortIndicatorShown(true);
  header->setSortIndicator(section,
                           table_.sortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

QString BRVResultDocument::saveType() const {
  return QString::fromLatin1(kXMLTypeIdentifier);
}

bool BRVResultDocument::readFromURL(const QString& path, const QString& type, Error* error) {
  if (!BRVDocument::readFromURL(path, type, error)) return false;
  // An answer keeps where it came from as long as its file tells.
  std::string file = path.toStdString();
  std::optional<std::string> endpoint = extendedAttribute(file, kEndpointURLExtendedAttr);
  // The endpoint alone decides whether there is an origin; a missing query or header is kept as an
  // empty text, and a file without an endpoint clears what an earlier file left.
  if (endpoint) {
    origin_ = Origin{*endpoint, extendedAttribute(file, kSPARQLQueryExtendedAttr).value_or(""),
                     extendedAttribute(file, kEndpointHTTPResponseHeaderExtendedAttr).value_or("")};
  } else {
    origin_.reset();
  }
  return true;
}

bool BRVResultDocument::readFromData(const QByteArray& data, const QString& type, Error* error) {
  std::unique_ptr<BRVSPARQLResultsParser> reader;
  if (type == QLatin1String(kXMLTypeIdentifier))
    reader = std::make_unique<BRVSPARQLResultsXMLParser>();
  else if (type == QLatin1String(kJSONTypeIdentifier))
    reader = std::make_unique<BRVSPARQLResultsJSONParser>();
  // An unknown type returns before the table is touched, so its present contents stay.
  if (!reader) {
    std::string inner = stringWithFormat("Error loading SPARQL results from data of type %@",
                                         type.toStdString());
    logFormat("%@", inner);
    BRVAlert::runModal(QString::fromStdString(stringWithFormat("Failed to read data: %@", inner)),
                       window());
    Error::set(error, kResultDocumentErrorDomain, 1, inner);
    return false;
  }

  BRVStringSet names;
  std::vector<BRVQueryBindings> rows;
  Error readError;
  // Rows gather in a local list and reach the table only after parsing has ended.
  bool read = reader->parseResultsFromData(
      std::string_view(data.constData(), static_cast<size_t>(data.size())), names,
      [&rows](const BRVQueryBindings& row) { rows.push_back(row); }, &readError);
  // A failed parse shows no partial rows, though variable names read so far still become columns.
  // The table is replaced before the alert, so the old results are gone while it is up.
  if (!read) rows.clear();
  table_.setResults(std::move(rows), std::vector<std::string>(names.begin(), names.end()));
  setupTableView();

  if (!read) {
    BRVAlert::beep();
    std::string inner = stringWithFormat("Error parsing SPARQL results: %@", readError);
    BRVAlert::runModal(QString::fromStdString(stringWithFormat("Failed to read data: %@", inner)),
                       window());
    logFormat("%@", inner);
    // The caller gets the parser's own error, without the wording added for the alert.
    if (error) *error = readError;
    return false;
  }
  return true;
}

// The requested type is only logged: the bytes are SPARQL results XML whatever it says, which
// matches the type saveType() names.
QByteArray BRVResultDocument::dataOfType(const QString& type, Error*) {
  logFormat("dataOfType: %@", type.toStdString());
  QVXSPARQLResultsXMLSerializer serializer;
  const auto& rows = table_.results();
  // An ASK answer is its one ".bool" row; it keeps its boolean form.
  if (table_.variables().empty() && rows.size() == 1 && rows[0].count() == 1) {
    // A single row that binds something else falls through to the ordinary form below.
    if (BRVTermPtr answer = rows[0].objectForKey(kBRVBooleanResultKey)) {
      std::string xml = serializer.dataFromBoolean(answer->value() == "true");
      return QByteArray(xml.data(), static_cast<qsizetype>(xml.size()));
    }
  }
  // The head's variables, not the columns: an answer without rows keeps its head.
  BRVVariableSet variables;
  for (const std::string& name : table_.variables())
    variables.insert(BRVVariable::initWithValue(name));
  // Rows are written in the table's present order, so a sorted table is saved sorted.
  ArrayEnumerator<BRVQueryBindings> enumerator(rows);
  std::string xml = serializer.dataFromResults(enumerator, variables);
  return QByteArray(xml.data(), static_cast<qsizetype>(xml.size()));
}

bool BRVResultDocument::writeToURL(const QString& path, const QString& type, Error* error) {
  if (!writeSafely(dataOfType(type, error), path, error)) return false;
  // Only an answer that came from an endpoint says where from; the new file carries no
  // attributes otherwise.
  if (origin_) {
    // The outcome of these calls is ignored: the save succeeds even if the file system keeps no
    // attributes.
    std::string file = path.toStdString();
    setExtendedAttribute(file, kEndpointURLExtendedAttr, origin_->endpoint);
    setExtendedAttribute(file, kSPARQLQueryExtendedAttr, origin_->query);
    setExtendedAttribute(file, kEndpointHTTPResponseHeaderExtendedAttr, origin_->responseHeaders);
  }
  return true;
}
