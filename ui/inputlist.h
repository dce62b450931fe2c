// The list of further inputs of the Home tab and the task editor: the files and image addresses sent
// after the first input, in order. Files are added with the Add button or dropped on the list; the
// Remove button takes the selected ones out.
#pragma once

#include <QListWidget>
#include <QStringList>

class QPushButton;

class InputList final : public QListWidget
{
    Q_OBJECT

public:
    // The list and its two buttons, named by objectName + "Add" and objectName + "Remove".
    InputList(const QString &objectName, QWidget *parent);

    QStringList inputs() const;
    void setInputs(const QStringList &inputs);

    QPushButton *addButton() const { return m_addButton; }
    QPushButton *removeButton() const { return m_removeButton; }

Q_SIGNALS:
    void inputsChanged();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // An empty list shows no current row: the focus is drawn as a frame, so that Tab shows where it is.
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void addInputs(const QStringList &paths);
    void addClicked();
    void removeClicked();

    QPushButton *m_addButton;
    QPushButton *m_removeButton;
};
