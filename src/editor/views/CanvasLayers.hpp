#pragma once
// The painted layers of the editor canvas, each as large as the canvas and
// each drawn from its owner's current layout. None takes input.
//  - CanvasFrameLayer: the frame preview and the dark surround of a fitted
//    crop;
//  - CropChromeLayer: the crop tool's dimming (only over the photo), outline,
//    guide, corner marks and size label;
//  - HealMarksLayer: the heal brush's stroke mask, brush ring and clone
//    source marker.
// The first two draw in the canvas's own points under the canvas zoom and
// pan; the heal marks are placed in view points already.
#include <QQuickPaintedItem>

namespace zarid {

class EditorCanvasItem;

class CanvasFrameLayer : public QQuickPaintedItem {
public:
    explicit CanvasFrameLayer(EditorCanvasItem* canvas);
    void paint(QPainter* painter) override;

private:
    EditorCanvasItem* canvas_;
};

class CropChromeLayer : public QQuickPaintedItem {
public:
    explicit CropChromeLayer(EditorCanvasItem* canvas);
    void paint(QPainter* painter) override;

private:
    EditorCanvasItem* canvas_;
};

class HealMarksLayer : public QQuickPaintedItem {
public:
    explicit HealMarksLayer(EditorCanvasItem* canvas);
    void paint(QPainter* painter) override;

private:
    EditorCanvasItem* canvas_;
};

} // namespace zarid
