#pragma once
// The window's 20 px title bar, drawn by GTK above the web view: dark (#1b1b1b), the title
// "Trovix" centred in white, and at the right the buttons "─" (minimise), "□"/"❐" (maximise or
// restore, the glyph following the window's state) and "×" (quit); a press elsewhere on the bar
// moves the window, a double click toggles maximise. A shadow of 2 px falls on the page below.
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace desktop {

// The bar over `content`, as one widget to put in the window.
GtkWidget* withTitleBar(GtkWindow* window, GtkWidget* content);

}  // namespace desktop
