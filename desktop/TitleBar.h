#pragma once
// The window's 20 px title bar, drawn by GTK above the web view: dark (#1b1b1b), the title
// "Trovix" centred in white, and at the right the buttons "─" (minimise), "□"/"❐" (maximise or
// restore, the glyph following the window's state) and "×" (quit); elsewhere on the bar, a press
// moves the window once the pointer moves with the button held, and a double click toggles
// maximise. A shadow of 2 px falls on the page below.
// While the page shows an element fullscreen (a video), bar and shadow give it the whole window.
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace desktop {

struct TitledPage {
    GtkWidget* widget;   // the bar over the page, as one widget to put in the window
    GtkWidget* buttons;  // the bar's buttons, in the widget's top-right corner
};

// The bar over the page `view`.
TitledPage withTitleBar(GtkWindow* window, WebKitWebView* view);

}  // namespace desktop
