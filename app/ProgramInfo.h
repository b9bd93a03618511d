#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The info dialog " MDB Tester Info": who made the application and which version it is.
// Created once at start; closing only hides it.
class TFormInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFormInfo(QWidget* parent = nullptr);

    void Button1Click();

    QLabel* Image1 = nullptr; // banner: logo and maker's name
    QLabel* Label2 = nullptr; // maker's name and address
    QFrame* Bevel1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Image3 = nullptr; // coin validator
    QLabel* Image2 = nullptr; // bill validator
    QLabel* Image4 = nullptr; // change giver
    QPushButton* Button1 = nullptr;
};

extern TFormInfo* FormInfo;
