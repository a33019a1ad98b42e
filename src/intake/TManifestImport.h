#pragma once

#include "ManifestImport.h"

#include <QDialog>

class DataSet;
class ProjectGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

/**
 * "导入清单": an agent's manifest (.xlsx or .csv) taken in at waybill entry.
 * The clerk picks the file and the agent, checks which entry field each of
 * the file's columns fills (remembered per agent), looks at every row as
 * the entry would save it with the rows it would refuse and the duplicates
 * marked, and imports the good rows in one go. The summary names the rows
 * left out, which can be saved to a file to fix and import again.
 */
class TManifestImport : public QDialog
{
    Q_OBJECT

public:
    explicit TManifestImport(QWidget *parent = nullptr);
    ~TManifestImport() override;

    QLineEdit *EdtFile = nullptr;
    QPushButton *bsSkinSpbtnOpen = nullptr;
    QLabel *LaFileKind = nullptr;
    QComboBox *CbxConsign = nullptr;
    QTableWidget *TblMapping = nullptr;
    QPushButton *bsSkinSpbtnPreview = nullptr;
    ProjectGrid *DbgEhPreview = nullptr;
    QLabel *LaCounts = nullptr;
    QPushButton *bsSkinSpbtnImport = nullptr;
    QPushButton *bsSkinSpbtnExportLeft = nullptr;
    QPushButton *bsSkinSpbtnClose = nullptr;
    QPlainTextEdit *MemSummary = nullptr;

    /** "选择文件": asks for the file and reads it; returns true when it was read. */
    bool chooseFile();
    /** Reads \a path as the manifest (what chooseFile() does with the chosen path). */
    bool loadFile(const QString &path);
    /** "预览": makes and checks every row; returns false when something is missing first. */
    bool showPreview();
    /** "导入": imports the good rows after the clerk confirms; returns true when they were saved. */
    bool importRows();
    /** "导出未导入行": saves the rows left out to a file; returns true when written. */
    bool exportLeftOut();

    /** Returns the mapping the clerk sees. */
    ManifestImport::Mapping mapping() const;
    /** Sets the field of column \a column of the file (nothing: not imported). */
    void setColumnField(int column, std::optional<ManifestImport::Field> field);
    /** Returns the rows of the last preview. */
    const QList<ManifestImport::Row> &rows() const { return m_rows; }
    /** Returns the last import's summary. */
    const ManifestImport::Summary &summary() const { return m_summary; }
    /** Returns the file as read. */
    const ManifestFile::Sheet &sheet() const { return m_sheet; }

private:
    void fillMapping();
    void fillPreview();
    void mappingChanged();
    void info(const QString &text);

    ManifestFile::Sheet m_sheet;
    bool m_loaded = false;
    DataSet *m_list = nullptr;
    QList<ManifestImport::Row> m_rows;
    ManifestImport::Context m_ctx;
    ManifestImport::Summary m_summary;
    bool m_imported = false;
};
