/*
 * Stacks the window's content from GTK containers and then leaves the rest to signal handlers.
 * withTitleBar installs the style, lets newBar fill the button box, packs bar and page into one
 * column and lays the shadow over it. Press, motion and release on the bar share one PendingMove:
 * a press only records where it happened, and motion far enough from there hands the drag to the
 * window manager. The maximise glyph is set from the window's state event, not from the click that
 * asked for the change.
 */
#include "TitleBar.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <initializer_list>

namespace desktop {
namespace {

// The style sheet repeats this height and the button width as min-height and min-width, so the
// numbers must change together.
constexpr int kHeight = 20;
constexpr int kButtonWidth = 45;
constexpr const char* kRestoreGlyph = "\u2750";
constexpr const char* kMaximiseGlyph = "□";

// The selectors depend on the name newBar gives the bar and on the class "close" passed to
// addButton. The more specific "button label" rule wins over "label", so the glyphs are 16px while
// the title stays at 14px.
constexpr const char* kStyle = R"css(
#trovix-title-bar { background-color: #1b1b1b; }
#trovix-title-bar label { color: #ffffff; font-family: "Segoe UI", sans-serif; font-size: 14px; }
#trovix-title-bar button {
  min-width: 45px; min-height: 20px; padding: 0; margin: 0; border: none; border-radius: 0;
  background: transparent; background-image: none; box-shadow: none; text-shadow: none;
  -gtk-icon-shadow: none; outline: none; }
#trovix-title-bar button label { font-size: 16px; }
#trovix-title-bar button:hover { background-color: rgba(255, 255, 255, 0.102); }
#trovix-title-bar button.close:hover { background-color: #e81123; }
)css";

// Only sends a request to the window manager; the glyph changes once onWindowState hears the
// outcome.
void toggleMaximise(GtkWindow* window) {
    if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
    } else {
        gtk_window_maximize(window);
    }
}

GtkWidget* addButton(GtkWidget* box, const char* glyph, const char* styleClass) {
    GtkWidget* button = gtk_button_new_with_label(glyph);
    gtk_widget_set_size_request(button, kButtonWidth, kHeight);
    // A click on the button leaves the keyboard focus where it was, for example in the page.
    gtk_widget_set_can_focus(button, FALSE);
    gtk_style_context_add_class(gtk_widget_get_style_context(button), styleClass);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    return button;
}

// A press on the bar outside its buttons moves the window, as a system title bar would, once the
// pointer moves with the button held: a press alone hands the pointer to nobody, so the second
// press of a double click reaches the bar and toggles maximise.
struct PendingMove {
    GtkWindow* window;
    bool pressed = false;
    int button = 0;
    // Root coordinates, as gtk_window_begin_move_drag expects them.
    double xRoot = 0, yRoot = 0;
};

gboolean onBarPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* move = static_cast<PendingMove*>(data);
    if (event->button != 1) return FALSE;
    if (event->type == GDK_2BUTTON_PRESS) {
        // The second press of a double click has already armed a move through the branch below. It
        // is disarmed here, or a slight motion with the button still down would drag the window
        // just toggled.
        move->pressed = false;
        toggleMaximise(move->window);
    } else if (event->type == GDK_BUTTON_PRESS) {
        *move = {move->window, true, static_cast<int>(event->button), event->x_root, event->y_root};
    }
    return TRUE;
}

gboolean onBarRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->button == 1) static_cast<PendingMove*>(data)->pressed = false;
    return FALSE;
}

gboolean onBarMotion(GtkWidget* bar, GdkEventMotion* event, gpointer data) {
    auto* move = static_cast<PendingMove*>(data);
    // The button mask backs up the flag: if a release never reached the bar, later motion without
    // the button still starts no move.
    if (!move->pressed || !(event->state & GDK_BUTTON1_MASK)) return FALSE;
    int threshold = 0;
    g_object_get(gtk_widget_get_settings(bar), "gtk-dnd-drag-threshold", &threshold, nullptr);
    // Reaching the threshold on one axis is enough: with a threshold of 8, an offset of (8, 0)
    // starts the move and (7, 7) does not.
    if (std::abs(event->x_root - move->xRoot) < threshold &&
        std::abs(event->y_root - move->yRoot) < threshold) {
        return FALSE;
    }
    // Disarmed before the handover, so one press starts at most one drag, even if the window
    // manager takes the pointer and the release is not seen here.
    move->pressed = false;
    // From where the button went down, so that the window keeps its place under the pointer.
    gtk_window_begin_move_drag(move->window, move->button, static_cast<int>(move->xRoot),
                               static_cast<int>(move->yRoot), event->time);
    return TRUE;
}

// The window manager may change the state at any time: the glyph follows it.
gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    // Fullscreen alone does not count as maximised. Returning FALSE lets the window's other state
    // handlers run too.
    const bool maximised = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    gtk_button_set_label(GTK_BUTTON(data), maximised ? kRestoreGlyph : kMaximiseGlyph);
    return FALSE;
}

// The bar's shadow on the top of the page: black at 20 % fading out over 4 px.
gboolean drawShadow(GtkWidget* widget, cairo_t* cr, gpointer) {
    const int width = gtk_widget_get_allocated_width(widget);
    // The alpha falls linearly with y: 0.2 at 0, 0.1 at 2 and 0 at 4.
    cairo_pattern_t* fade = cairo_pattern_create_linear(0, 0, 0, 4);
    cairo_pattern_add_color_stop_rgba(fade, 0, 0, 0, 0, 0.2);
    cairo_pattern_add_color_stop_rgba(fade, 1, 0, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, width, 4);
    cairo_set_source(cr, fade);
    cairo_fill(cr);
    // The context holds its own reference to the source, so this drops only the one made here.
    cairo_pattern_destroy(fade);
    return FALSE;
}

// Both return FALSE: WebKit then makes the window fullscreen, or restores it.
gboolean hideDuringFullscreen(WebKitWebView*, gpointer part) {
    gtk_widget_hide(GTK_WIDGET(part));
    return FALSE;
}

gboolean showAfterFullscreen(WebKitWebView*, gpointer part) {
    gtk_widget_show(GTK_WIDGET(part));
    return FALSE;
}

GtkWidget* newBar(GtkWindow* window, GtkWidget* buttons) {
    // An event box has a window of its own and so receives the presses that a plain label or
    // overlay would not.
    GtkWidget* bar = gtk_event_box_new();
    gtk_widget_set_name(bar, "trovix-title-bar");
    gtk_widget_set_size_request(bar, -1, kHeight);
    gtk_widget_add_events(bar, GDK_BUTTON1_MOTION_MASK | GDK_BUTTON_RELEASE_MASK);
    // Shared by the three handlers below but freed by the press handler's closure alone. They end
    // together with the bar; disconnecting only the press handler would leave the other two with a
    // dangling pointer.
    auto* move = new PendingMove{window};
    g_signal_connect_data(bar, "button-press-event", G_CALLBACK(onBarPress), move,
                          +[](gpointer data, GClosure*) { delete static_cast<PendingMove*>(data); },
                          GConnectFlags{});
    g_signal_connect(bar, "button-release-event", G_CALLBACK(onBarRelease), move);
    g_signal_connect(bar, "motion-notify-event", G_CALLBACK(onBarMotion), move);

    GtkWidget* layers = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(bar), layers);
    GtkWidget* title = gtk_label_new("Trovix");
    // Lets the label shrink below its text's width, so a long title does not set the window's
    // minimum width. The equal margins keep it centred.
    gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
    gtk_widget_set_margin_start(title, 10 + 40);
    gtk_widget_set_margin_end(title, 10 + 40);
    gtk_container_add(GTK_CONTAINER(layers), title);

    // As an overlay the buttons take no width from the title, which is therefore centred on the
    // whole bar.
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    gtk_overlay_add_overlay(GTK_OVERLAY(layers), buttons);
    // The swapped connection passes the window as first argument, so the GTK function serves as
    // handler without a wrapper.
    g_signal_connect_swapped(addButton(buttons, "─", "minimise"), "clicked",
                             G_CALLBACK(gtk_window_iconify), window);
    GtkWidget* maximise = addButton(buttons, kMaximiseGlyph, "maximise");
    g_signal_connect_swapped(maximise, "clicked", G_CALLBACK(toggleMaximise), window);
    g_signal_connect(window, "window-state-event", G_CALLBACK(onWindowState), maximise);
    // Destroys the window directly: no delete-event is sent first, so a handler for it would not
    // be asked.
    g_signal_connect_swapped(addButton(buttons, "×", "close"), "clicked",
                             G_CALLBACK(gtk_widget_destroy), window);
    return bar;
}

}  // namespace

TitledPage withTitleBar(GtkWindow* window, WebKitWebView* view) {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kStyle, -1, nullptr);
    // The provider applies to the whole screen; the bar's name in each selector keeps the rules
    // away from other widgets.
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(GTK_WIDGET(window)),
                                              GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* bar = newBar(window, buttons);
    gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);

    GtkWidget* shadow = gtk_drawing_area_new();
    gtk_widget_set_size_request(shadow, -1, 4);
    gtk_widget_set_valign(shadow, GTK_ALIGN_START);
    // Starts the shadow right below the bar: with a height of 20 it covers rows 20 to 23 of the
    // window.
    gtk_widget_set_margin_top(shadow, kHeight);
    g_signal_connect(shadow, "draw", G_CALLBACK(drawShadow), nullptr);

    GtkWidget* layers = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(layers), column);
    gtk_overlay_add_overlay(GTK_OVERLAY(layers), shadow);
    // Without this the strip would swallow clicks meant for the top 4 pixels of the page.
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(layers), shadow, TRUE);

    // Both parts must go: hiding the bar gives its space in the column to the page, but the shadow
    // lies in the overlay and would stay on top of the video.
    for (GtkWidget* part : {bar, shadow}) {
        g_signal_connect(view, "enter-fullscreen", G_CALLBACK(hideDuringFullscreen), part);
        g_signal_connect(view, "leave-fullscreen", G_CALLBACK(showAfterFullscreen), part);
    }
    // The buttons already belong to the bar; the second pointer only lets the caller refer to
    // them.
    return {layers, buttons};
}

}  // namespace desktop
