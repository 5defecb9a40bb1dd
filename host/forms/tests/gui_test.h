// What the forms tests share: a message box sink, a hook on the next modal window, geometry.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "vcl/application.h"
#include "vcl/comctrls.h"
#include "vcl/controls.h"
#include "vcl/forms.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
QT_END_NAMESPACE

namespace formstest {

// Records every message box instead of showing it; answers `answer`.
class TMessageSink {
 public:
  struct TShown {
    std::string text, caption;
    int flags;
  };
  TMessageSink() {
    previous_ = vcl::Application().SetMessageBoxHandler(
        [this](const std::string& text, const std::string& caption, int flags) {
          shown.push_back({text, caption, flags});
          return answer;
        });
  }
  ~TMessageSink() { vcl::Application().SetMessageBoxHandler(previous_); }
  TMessageSink(const TMessageSink&) = delete;
  TMessageSink& operator=(const TMessageSink&) = delete;

  std::vector<TShown> shown;
  int answer = vcl::IDOK;

 private:
  vcl::TMessageBoxHandler previous_;
};

// Runs act on the application's modal window as soon as one is up (from inside its event loop).
// act must end the modal state; if no modal window shows up in time the test fails.
inline void WhenModal(std::function<void(QWidget* modal)> act, int timeoutMs = 5000) {
  auto* timer = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act), clock, timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr && clock->elapsed() < timeoutMs) return;
    timer->stop();
    timer->deleteLater();
    if (modal == nullptr) {
      ADD_FAILURE() << "no modal window appeared";
      return;
    }
    act(modal);
  });
  timer->start(5);
}

// The member name of a VCL_ENUM value.
template <class E>
std::string EnumName(E value) {
  return VclEnumInfo(value).Names().at(value);
}

inline QRect Bounds(const vcl::TControl* c) {
  return QRect(c->GetLeft(), c->GetTop(), c->GetWidth(), c->GetHeight());
}

// A form owned by the application; every test's forms go in TearDown.
// A tree view as text: each node's text, its children in brackets after it, siblings apart by
// spaces ("TNoteItem[TTaskItem TTaskItem] TNoteItem").
inline std::string TreeViewText(const vcl::TTreeView* tree) {
  std::string out;
  auto walk = [&out](auto&& self, vcl::TTreeNode* n) -> void {
    out += n->GetText();
    if (n->Count() == 0) return;
    out += "[";
    for (int i = 0; i < n->Count(); ++i) {
      if (i > 0) out += " ";
      self(self, n->GetItem(i));
    }
    out += "]";
  };
  for (int i = 0; i < tree->GetItems()->Count(); ++i) {
    vcl::TTreeNode* n = tree->GetItems()->GetItem(i);
    if (n->GetParent() != nullptr) continue;
    if (!out.empty()) out += " ";
    walk(walk, n);
  }
  return out;
}

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::EnsureGui();
    baseComponents = vcl::Application().ComponentCount();
  }
  void TearDown() override { vcl::Application().DestroyComponents(); }
  vcl::TForm* NewForm(int clientWidth = 400, int clientHeight = 300) {
    auto* form = new vcl::TForm(&vcl::Application());
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(clientHeight);
    return form;
  }
  int baseComponents = 0;
};

}  // namespace formstest
