#pragma once

#include <QComboBox>
#include <QStringList>

#include <functional>

// The editable endpoint field of a query window. Its list is read anew from the stored
// endpoints each time it opens, so every window offers the endpoints added since.
class BRVEndpointComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit BRVEndpointComboBox(QWidget* parent = nullptr);

  void setItemsProvider(std::function<QStringList()> provider);
  // Refills the list, keeping the text in the field.
  void reloadItems();
  QString stringValue() const { return currentText(); }
  void setStringValue(const QString& value);

  void showPopup() override;

 private:
  std::function<QStringList()> provider_;
};
