/*
 * Finds pictures in the desktop's cursor themes for the rows of the standard cursor table, using
 * libXcursor. ThemeCursorNames gives each row's candidate names, and ThemeCursorImage tries every
 * name in every theme, in order. It turns the first usable picture into a Qt image and reports its
 * hot spot. The rows are labelled in the same order as the table in cursors.cpp, and both are
 * indexed by the same row number.
 */
#include "viewer/cursor_theme.h"

#include <cstdlib>

#include "viewer/cursors.h"

// After Qt's headers: X11's define names (Bool, ...) that Qt's use.
#include <X11/Xcursor/Xcursor.h>

namespace orvane {

const std::vector<const char*>& ThemeCursorNames(int row) {
    static const std::vector<std::vector<const char*>> names = {
        {"left_ptr", "default", "arrow"},                  // OCR_NORMAL
        {"xterm", "text", "ibeam"},                        // OCR_IBEAM
        {"watch", "wait"},                                 // OCR_WAIT
        {"crosshair", "cross", "tcross"},                  // OCR_CROSS
        {"sb_up_arrow", "up-arrow", "center_ptr"},         // OCR_UP
        {"nwse-resize", "bd_double_arrow", "size_fdiag"},  // OCR_SIZENWSE
        {"nesw-resize", "fd_double_arrow", "size_bdiag"},  // OCR_SIZENESW
        {"ew-resize", "sb_h_double_arrow", "size_hor"},    // OCR_SIZEWE
        {"ns-resize", "sb_v_double_arrow", "size_ver"},    // OCR_SIZENS
        {"move", "fleur", "all-scroll", "size_all"},       // OCR_SIZEALL
        {"not-allowed", "crossed_circle", "forbidden"},    // OCR_NO
        {"pointer", "hand2", "pointing_hand"},             // OCR_HAND
        {"progress", "left_ptr_watch", "half-busy"},       // OCR_APPSTARTING
        {"help", "question_arrow", "whats_this"},          // OCR_HELP
        {"left_ptr", "default", "arrow"},                  // OCR_ARROW
    };
    static const std::vector<const char*> none;
    // Rows out of range, negative ones included, get the empty list, so ThemeCursorImage then
    // finds nothing and returns a null image.
    return row >= 0 && row < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(row)]
                                                            : none;
}

QImage ThemeCursorImage(int row, int size, QPoint& hotSpot) {
    std::vector<const char*> themes;
    // An unset or empty XCURSOR_THEME adds nothing; a set one is searched first, before the two
    // fixed themes.
    if (const char* chosen = std::getenv("XCURSOR_THEME"); chosen && *chosen)
        themes.push_back(chosen);
    themes.push_back("default");
    themes.push_back("Adwaita");
    for (const char* theme : themes)
        for (const char* name : ThemeCursorNames(row)) {
            XcursorImage* x = XcursorLibraryLoadImage(name, theme, size);
            if (!x)
                continue;
            QImage image;
            // A picture with a zero side or a side over the limit is skipped like a missing one,
            // so the search goes on to the next name.
            if (x->width > 0 && x->height > 0 &&
                x->width <= static_cast<unsigned>(kMaxCursorSide) &&
                x->height <= static_cast<unsigned>(kMaxCursorSide)) {
                // Xcursor pixels are premultiplied ARGB words, as Qt's format.
                image = QImage(reinterpret_cast<const uchar*>(x->pixels),
                               static_cast<int>(x->width), static_cast<int>(x->height),
                               static_cast<int>(x->width) * 4, QImage::Format_ARGB32_Premultiplied)
                            .convertToFormat(QImage::Format_ARGB32);
                hotSpot = QPoint(static_cast<int>(x->xhot), static_cast<int>(x->yhot));
            }
            // x is destroyed on every path; the image made above is a converted copy in another
            // format, so it no longer reads from x's pixels.
            XcursorImageDestroy(x);
            if (!image.isNull())
                return image;
        }
    return {};
}

}  // namespace orvane
