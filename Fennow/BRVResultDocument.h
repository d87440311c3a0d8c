#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "Fennow/BRVResultsTable.h"
#include "Fennow/Documents/BRVDocument.h"

class BRVResultsTableModel;

class BRVResultsTableView;

// A results document: the solutions of a query as a table with one column per variable,
// sorted by a click on a column header and saved as SPARQL results XML.
class BRVResultDocument : public BRVDocument {
  Q_OBJECT

 public:
  static constexpr const char* kXMLTypeIdentifier = "us.ombrel.fennow.srx";
  static constexpr const char* kJSONTypeIdentifier = "us.ombrel.fennow.srj";

  // Where a downloaded answer came from, as its file's extended attributes tell.
  struct Origin {
    std::string endpoint;
    std::string query;
    std::string responseHeaders;
  };

  explicit BRVResultDocument(QString type);
  ~BRVResultDocument() override;

  BRVResultsTableView* tableView() const { return tableView_; }
  const BRVResultsTable& table() const { return table_; }
  const std::optional<Origin>& origin() const { return origin_; }
  void setOrigin(std::optional<Origin> origin) { origin_ = std::move(origin); }

  void setupTableView();
  // A click on the header of the column with the variable's name.
  void clickColumn(const std::string& name);

  bool readFromURL(const QString& path, const QString& type, Error* error) override;
  bool readFromData(const QByteArray& data, const QString& type, Error* error) override;
  QByteArray dataOfType(const QString& type, Error* error) override;
  bool writeToURL(const QString& path, const QString& type, Error* error) override;
  // JSON documents are saved as XML, so never over their JSON file.
  QString saveType() const override;

 protected:
  std::unique_ptr<QMainWindow> makeWindow() override;
  void windowControllerDidLoadNib() override;

 private:
  void updateSortIndicator();

  BRVResultsTable table_;
  std::optional<Origin> origin_;
  BRVResultsTableView* tableView_ = nullptr;
  BRVResultsTableModel* model_ = nullptr;
};
