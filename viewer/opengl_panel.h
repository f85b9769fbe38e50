#pragma once
// The OpenGL panel: the remote picture as a texture, drawn in a native OpenGL
// window of its own inside the panel's widget. Mouse, keys and drops pass
// through that window to the widget; widgets drawn over the picture need
// windows of their own (StackAbovePicture).

#include <QWidget>

#include <memory>

#include "viewer/render_panels.h"

namespace orvane {

// Whether this session can give the OpenGL panel a context at all, and
// whether that context draws on the processor (Mesa's llvmpipe or softpipe,
// as under Xvfb or without a graphics driver).
bool OpenGLAvailable(bool* software = nullptr);

// With `scaler` (a software renderer) the panel draws the scaling thread's copies.
std::unique_ptr<IRenderPanel> CreateOpenGLPanel(std::shared_ptr<TFrameStore> store,
                                                TPanelScaler* scaler, QWidget* parent);

}  // namespace orvane
