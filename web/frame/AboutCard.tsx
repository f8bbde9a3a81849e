import Refresh from "@mui/icons-material/Refresh";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Card from "@mui/material/Card";
import Divider from "@mui/material/Divider";
import Typography from "@mui/material/Typography";
import { APP_VERSION } from "./version";

export interface AboutCardProps {
  updateStatus: string;
  onCheckForUpdate: () => void;
  onReleaseNotes: () => void;
  onLegal: (title: string) => void;
}

/** Version, the manual update check with its status line, release notes and legal documents. */
export function AboutCard({
  updateStatus,
  onCheckForUpdate,
  onReleaseNotes,
  onLegal,
}: AboutCardProps) {
  return (
    <Card sx={{ p: 3, mt: 2 }}>
      <Typography variant="h6" component="h2" sx={{ fontWeight: 650 }}>
        关于澄禾显微AI
      </Typography>
      <Box sx={{ my: 2, display: "flex", justifyContent: "space-between", alignItems: "center" }}>
        <Typography>
          APP 版本
          <Box component="span" sx={{ ml: 1 }}>
            v{APP_VERSION}
          </Box>
        </Typography>
        <Button startIcon={<Refresh />} onClick={onCheckForUpdate}>
          检查更新
        </Button>
      </Box>
      {updateStatus && (
        <Typography variant="body2" color="textSecondary">
          {updateStatus}
        </Typography>
      )}
      <Divider sx={{ my: 2 }} />
      <Box sx={{ display: "flex", flexWrap: "wrap" }}>
        <Button onClick={onReleaseNotes}>更新说明</Button>
        <Button onClick={() => onLegal("用户协议")}>用户协议</Button>
        <Button onClick={() => onLegal("隐私政策")}>隐私政策</Button>
      </Box>
    </Card>
  );
}
