#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fennow/Documents/BRVDocument.h"

class BRVEndpointComboBox;
class BRVSPARQLTextView;
class QPushButton;

// A query document: one SPARQL query in an editor window with the URL of the endpoint it is
// meant for. The endpoint travels with the saved file as an extended attribute; the
// endpoints used so far are offered in the endpoint field.
class BRVSPARQLDocument : public BRVDocument {
  Q_OBJECT

 public:
  static constexpr const char* kTypeIdentifier = "us.ombrel.fennow.rq";

  BRVSPARQLDocument();
  ~BRVSPARQLDocument() override;

  BRVSPARQLTextView* textView() const { return textView_; }
  BRVEndpointComboBox* endpointComboBox() const { return endpointComboBox_; }
  QPushButton* executeButton() const { return executeButton_; }

  QString endpointURL() const;
  void setupEndpointMenu();
  void updateFont();

  bool readFromURL(const QString& path, const QString& type, Error* error) override;
  bool readFromData(const QByteArray& data, const QString& type, Error* error) override;
  QByteArray dataOfType(const QString& type, Error* error) override;
  bool writeToURL(const QString& path, const QString& type, Error* error) override;
  void addMenus(QMenuBar* menuBar) override;

  // The execute action; from the button with the Alt key held the query opens in the web
  // browser instead.
  void executeQuery(bool fromButton);
  void executeQueryInBrowser();

  // Where Execute sends a query: the application delegate, once the application has set
  // itself up. The completion runs on the main thread after an accepted answer has opened.
  using QueryRunner = std::function<void(const std::string& query, const std::string& endpoint,
                                         std::function<void()> completion)>;
  using BrowserOpener = std::function<void(const std::string& query, const std::string& endpoint)>;
  static void setQueryRunner(QueryRunner runner);
  static void setBrowserOpener(BrowserOpener opener);

  // The stored endpoint list.
  static void addDefaultEndpointURL(const std::string& endpoint);
  static void setDefaultEndpointURLs(const std::vector<std::string>& endpoints);
  static std::optional<std::vector<std::string>> defaultEndpointURLs();

 protected:
  std::unique_ptr<QMainWindow> makeWindow() override;
  void windowControllerDidLoadNib() override;

 private:
  void replaceText(const QString& text);

  BRVSPARQLTextView* textView_ = nullptr;
  BRVEndpointComboBox* endpointComboBox_ = nullptr;
  QPushButton* executeButton_ = nullptr;
  bool loading_ = false;
  bool loaded_ = false;
};
