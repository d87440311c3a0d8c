/*
 * Keeps an editable combo box in step with a list supplied by a callback, without losing the
 * field's text or emitting the box's own signals during the update.
 */
#include "Fennow/BRVEndpointComboBox.h"

#include <QLineEdit>

BRVEndpointComboBox::BRVEndpointComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(30);
  lineEdit()->setPlaceholderText(QStringLiteral("SPARQL endpoint URL"));
}

void BRVEndpointComboBox::setItemsProvider(std::function<QStringList()> provider) {
  provider_ = std::move(provider);
  reloadItems();
}

void BRVEndpointComboBox::reloadItems() {
  // Saved first because clear() empties the edit field too.
  QString text = currentText();
  QStringList items = provider_ ? provider_() : QStringList();
  blockSignals(true);
  clear();
  addItems(items);
  setCurrentIndex(-1);
  setEditText(text);
  blockSignals(false);
}

void BRVEndpointComboBox::setStringValue(const QString& value) {
  blockSignals(true);
  // A value missing from the list gives index -1, so nothing is selected and setEditText alone
  // shows it.
  setCurrentIndex(findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
  setEditText(value);
  blockSignals(false);
}

void BRVEndpointComboBox::showPopup() {
  reloadItems();
  QComboBox::showPopup();
}
