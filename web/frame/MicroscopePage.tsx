import ArrowForward from "@mui/icons-material/ArrowForward";
import ScienceOutlined from "@mui/icons-material/ScienceOutlined";
import Button from "@mui/material/Button";
import Typography from "@mui/material/Typography";
import type { PageKey } from "../model/pageKey";

/** No microscope is supported yet; the page points back to importing images. */
export function MicroscopePage({ onNavigate }: { onNavigate: (page: PageKey) => void }) {
  return (
    <div className="empty-page">
      <div className="empty-symbol">
        <ScienceOutlined sx={{ fontSize: 52 }} />
      </div>
      <Typography variant="h5" component="h1" sx={{ fontWeight: 700 }}>
        显微镜连接，敬请期待
      </Typography>
      <Typography color="textSecondary" sx={{ mt: 1.5 }}>
        目前还没有支持的显微镜，请等待后续升级。
      </Typography>
      <Button
        sx={{ mt: 3 }}
        endIcon={<ArrowForward fontSize="small" />}
        onClick={() => onNavigate("recognize")}
      >
        先导入图片识别
      </Button>
    </div>
  );
}
