#pragma once

#include <QString>

#include <functional>

class QWidget;

// Modal alerts of the editor. Alerts are shown on the main thread; from any other thread the
// caller waits until the user has dismissed the alert. A handler can take the place of the
// dialog, so that tests see the message instead of a window that waits for a click.
class BRVAlert {
 public:
  using Handler = std::function<void(const QString& message)>;

  static void runModal(const QString& message, QWidget* parent = nullptr);
  // Installs a handler and returns the previous one; an empty handler restores the dialog.
  static Handler setHandler(Handler handler);
  static void beep();
};
