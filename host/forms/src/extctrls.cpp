/*
 * Puts a captioned panel on a QFrame and a row of resizable column headings on a QHeaderView. For
 * the header, the section texts and widths_ are the master copy, which SectionsChanged pushes to
 * the view. Resizing in the view comes back through Resized, and a drag with the mouse is reported
 * to OnSized once, from Released. pushing_ keeps the two directions apart.
 */
#include "vcl/extctrls.h"

#include <QFrame>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>

#include "qt_support.h"
#include "vcl/filer.h"

namespace vcl {

VCL_PUBLISHED(TPanel, vcl::Prop("BevelOuter", &TPanel::GetBevelOuter, &TPanel::SetBevelOuter)
                          .Default(bvRaised))
VCL_PUBLISHED(THeader, vcl::Prop("OnSized", &THeader::OnSized),
              vcl::Prop("Sections", &THeader::GetSections, &THeader::SetSections))

// ---- TPanel ---------------------------------------------------------------------------------

class TPanel::TView : public QFrame {
 public:
  explicit TView(TPanel* panel) : panel_(panel) {}

 protected:
  // Reads the caption at each painting, so TextChanged has only to ask for a repaint. The text is
  // drawn over the frame and centred inside it.
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    if (panel_->GetText().empty()) return;
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignCenter, qt::ToQt(panel_->GetText()));
  }

 private:
  TPanel* panel_;
};

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {
  auto* frame = new TView(this);
  frame->setAutoFillBackground(true);
  SetWidget(frame);
  SetBounds(0, 0, 185, 41);
  // SetBevelOuter does nothing for an unchanged value. Going by way of bvLowered makes the second
  // call reach the frame whatever bevelOuter_ held before.
  SetBevelOuter(bvLowered);
  SetBevelOuter(bvRaised);
}

void TPanel::SetBevelOuter(TPanelBevel bevel) {
  if (bevel == bevelOuter_) return;
  bevelOuter_ = bevel;
  auto* frame = static_cast<QFrame*>(Widget());
  if (frame == nullptr) return;
  switch (bevel) {
    case bvRaised:
      frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
      break;
    case bvLowered:
      frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      break;
    default:
      frame->setFrameStyle(QFrame::NoFrame);
      break;
  }
  frame->setLineWidth(1);
}

void TPanel::TextChanged() {
  if (QWidget* w = Widget()) w->update();
}

// ---- THeader --------------------------------------------------------------------------------

// Reports a resize made with the mouse when the button goes up.
class THeader::TView : public QHeaderView {
 public:
  explicit TView(THeader* header) : QHeaderView(Qt::Horizontal), header_(header) {}
  bool Pressed() const noexcept { return pressed_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    pressed_ = event->button() == Qt::LeftButton;
    QHeaderView::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt finishes the drag while pressed_ is still set, so a last resize also counts as part of
    // it; after that the result is reported.
    QHeaderView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    pressed_ = false;
    header_->Released();
  }

 private:
  THeader* header_;
  bool pressed_ = false;
};

namespace {
constexpr int32_t kDefaultSectionWidth = 100;
}

THeader::THeader(TComponent* owner)
    : TWinControl(owner), sections_(std::make_unique<TStringList>()) {
  auto* view = new TView(this);
  // A model without rows that only feeds the headings, owned by the view.
  view->setModel(new QStandardItemModel(0, 0, view));
  view->setStretchLastSection(false);
  view->setSectionsClickable(false);
  view->setSectionResizeMode(QHeaderView::Interactive);
  view->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Lets a section shrink to nothing, in line with the widths SetSectionWidth accepts.
  view->setMinimumSectionSize(0);
  SetWidget(view);
  SetBounds(0, 0, 250, 25);
  QObject::connect(view, &QHeaderView::sectionResized, view,
                   [this](int section, int, int width) { Resized(section, width); });
  sections_->OnChange = [this](TObject*) { SectionsChanged(); };
}

// The list is destroyed after this body, and must not call back into the header by then.
THeader::~THeader() { sections_->OnChange = nullptr; }

QHeaderView* THeader::View() const { return static_cast<QHeaderView*>(Widget()); }

// Copies the texts; the list's OnChange then brings widths and view into line.
void THeader::SetSections(TStrings* sections) { sections_->Assign(sections); }

int32_t THeader::GetSectionWidth(int index) const {
  if (index < 0 || index >= sections_->Count())
    throw EListError(Format(res::SListIndexError, index));
  return widths_[static_cast<size_t>(index)];
}

// Stores the width, with negatives as 0, and pushes it to the view; OnSized is not run for it.
void THeader::SetSectionWidth(int index, int32_t width) {
  if (index < 0 || index >= sections_->Count())
    throw EListError(Format(res::SListIndexError, index));
  widths_[static_cast<size_t>(index)] = std::max(0, width);
  SectionsChanged();
}

void THeader::SectionsChanged() {
  // Keeps one width per section: new sections get 100 and those past the end are dropped. Widths
  // go by position, not by text.
  widths_.resize(static_cast<size_t>(sections_->Count()), kDefaultSectionWidth);
  QHeaderView* view = View();
  if (view == nullptr) return;
  auto* model = static_cast<QStandardItemModel*>(view->model());
  // Changing the model and sizes makes the view signal resizes; the flag has Resized ignore them,
  // so they neither overwrite widths_ nor run OnSized.
  pushing_ = true;
  model->setColumnCount(sections_->Count());
  for (int i = 0; i < sections_->Count(); ++i) {
    model->setHorizontalHeaderItem(i, new QStandardItem(qt::ToQt(sections_->Get(i))));
    view->resizeSection(i, widths_[static_cast<size_t>(i)]);
  }
  pushing_ = false;
}

// Records a resize made in the view. During a drag it comes again and again, so the section is
// just noted and OnSized waits; without the button down it runs at once.
void THeader::Resized(int section, int width) {
  if (pushing_ || section < 0 || section >= static_cast<int>(widths_.size())) return;
  widths_[static_cast<size_t>(section)] = width;
  if (static_cast<TView*>(View())->Pressed()) {
    pendingSection_ = section;  // reported when the button goes up
    return;
  }
  Fire([&] {
    if (OnSized) OnSized(this, section, width);
  });
}

void THeader::Released() {
  const int section = pendingSection_;
  // Cleared before OnSized runs, so one drag is reported once. A click that resized nothing leaves
  // -1 and reports nothing.
  pendingSection_ = -1;
  if (section < 0 || section >= static_cast<int>(widths_.size())) return;
  const int32_t width = widths_[static_cast<size_t>(section)];
  Fire([&] {
    if (OnSized) OnSized(this, section, width);
  });
}

// Stores the widths as a list of integers, which is offered for writing when there are any.
void THeader::DefineProperties(TFiler* filer) {
  TWinControl::DefineProperties(filer);
  filer->DefineProperty(
      "Widths",
      [this](TReader* reader) {
        std::vector<int32_t> widths;
        reader->ReadListBegin();
        while (!reader->EndOfList()) widths.push_back(reader->ReadInteger());
        reader->ReadListEnd();
        // Fills a short list with 100s, and SectionsChanged then cuts a long one to the number of
        // sections: three sections and widths 50, 60 give 50, 60, 100. The sections must therefore
        // be there already.
        widths.resize(std::max(widths.size(), static_cast<size_t>(sections_->Count())),
                      kDefaultSectionWidth);
        widths_ = std::move(widths);
        SectionsChanged();
      },
      [this](TWriter* writer) {
        writer->WriteListBegin();
        for (int32_t w : widths_) writer->WriteInteger(w);
        writer->WriteListEnd();
      },
      !widths_.empty());
}

void THeader::ChangeScale(int num, int den) {
  TWinControl::ChangeScale(num, den);
  if (den == 0 || num == den) return;
  // Rounds to the nearest pixel: 50 at 120/96 is (6000 + 48) / 96 = 63.
  for (int32_t& w : widths_) w = static_cast<int32_t>((int64_t{w} * num + den / 2) / den);
  SectionsChanged();
}

}  // namespace vcl
