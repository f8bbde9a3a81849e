import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Dialog from "@mui/material/Dialog";
import DialogActions from "@mui/material/DialogActions";
import DialogContent from "@mui/material/DialogContent";
import DialogTitle from "@mui/material/DialogTitle";
import Typography from "@mui/material/Typography";
import { useState } from "react";
import { LEGAL_VERSION_LINE, legalDocumentFor } from "./legalDocuments";

export interface LegalDocumentDialogProps {
  /** "" keeps the dialog closed; "用户协议" or "隐私政策" shows that document. */
  title: string;
  onClose: () => void;
}

const paragraphStyle = { lineHeight: 1.9, overflowWrap: "anywhere" } as const;

/** Shows the user agreement or the privacy policy; closes by "关闭", the backdrop or Escape. */
export function LegalDocumentDialog({ title, onClose }: LegalDocumentDialogProps) {
  // Keep the last document on screen while the dialog fades out after the title was emptied.
  const [shownTitle, setShownTitle] = useState(title);
  if (title !== "" && title !== shownTitle) setShownTitle(title);
  const legal = legalDocumentFor(title || shownTitle);

  return (
    <Dialog open={title !== ""} onClose={onClose} maxWidth="md" fullWidth scroll="paper">
      <DialogTitle>{legal.title}</DialogTitle>
      <DialogContent dividers sx={{ maxHeight: "75vh" }}>
        <Typography variant="caption" component="p" color="textSecondary">
          {LEGAL_VERSION_LINE}
        </Typography>
        <Typography sx={{ ...paragraphStyle, my: 2 }}>{legal.intro}</Typography>
        {legal.sections.map((section) => (
          <Box component="section" key={section.title} sx={{ my: 3 }}>
            <Typography variant="subtitle1" component="h3" sx={{ fontWeight: 700, mb: 1 }}>
              {section.title}
            </Typography>
            {section.paragraphs.map((paragraph) => (
              <Typography key={paragraph} sx={{ ...paragraphStyle, mb: 1.5 }}>
                {paragraph}
              </Typography>
            ))}
          </Box>
        ))}
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>关闭</Button>
      </DialogActions>
    </Dialog>
  );
}
