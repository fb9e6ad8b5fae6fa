#include "studio/gui/menu_captions.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace tessaly {
namespace {

// The underlined letter of a text ('&' before it, "&&" standing for '&'), lower case, or none.
QChar MarkedLetter(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return {};
}

// The letters the other items of action's menus (or menu bar) underline.
QSet<QChar> LettersOfSiblings(const QAction* action) {
  QSet<QChar> used;
  for (QObject* owner : action->associatedObjects()) {
    QList<QAction*> siblings;
    if (auto* menu = qobject_cast<QMenu*>(owner)) siblings = menu->actions();
    else if (auto* bar = qobject_cast<QMenuBar*>(owner)) siblings = bar->actions();
    for (const QAction* other : siblings)
      if (other != action && !other->isSeparator())
        if (const QChar c = MarkedLetter(other->text()); !c.isNull()) used.insert(c);
  }
  return used;
}

// Where the letter to underline stands: the kept letter, else the first
// free initial of a word, else any free letter; -1 when none is free.
qsizetype ChooseLetter(const QString& caption, QChar kept, const QSet<QChar>& used) {
  auto free = [&](qsizetype i) { return caption[i].isLetterOrNumber() && !used.contains(caption[i].toLower()); };
  if (!kept.isNull()) {
    for (qsizetype i = 0; i < caption.size(); ++i)
      if (caption[i].toLower() == kept && (i == 0 || caption[i - 1] == ' ') && free(i)) return i;
    for (qsizetype i = 0; i < caption.size(); ++i)
      if (caption[i].toLower() == kept && free(i)) return i;
  }
  for (qsizetype i = 0; i < caption.size(); ++i)
    if ((i == 0 || caption[i - 1] == ' ') && free(i)) return i;
  for (qsizetype i = 0; i < caption.size(); ++i)
    if (free(i)) return i;
  return -1;
}

}  // namespace

void SetCaption(QAction* action, const QString& caption) {
  const qsizetype at = ChooseLetter(caption, MarkedLetter(action->text()), LettersOfSiblings(action));
  QString text;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (i == at) text += '&';
    text += caption[i];
    if (caption[i] == '&') text += '&';
  }
  action->setText(text);
}

QString CaptionText(const QAction* action) {
  const QString text = action->text();
  QString caption;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    caption += text[i];
  }
  return caption;
}

}  // namespace tessaly
