import Box from "@mui/material/Box";
import List from "@mui/material/List";
import ListItemButton from "@mui/material/ListItemButton";
import ListItemIcon from "@mui/material/ListItemIcon";
import ListItemText from "@mui/material/ListItemText";
import Typography from "@mui/material/Typography";
import type { PageKey } from "../model/pageKey";
import { NAV_ITEMS } from "./navItems";
import { APP_VERSION } from "./version";

export interface SidebarProps {
  page: PageKey;
  onNavigate: (page: PageKey) => void;
}

const entryStyle = {
  borderRadius: "20px",
  mb: 1,
  py: 1.4,
  "&.Mui-selected, &.Mui-selected:hover": { bgcolor: "#d7eee7", color: "#00594e" },
} as const;

/** Brand, the page entries (always clickable) and the version footer; narrow windows hide labels. */
export function Sidebar({ page, onNavigate }: SidebarProps) {
  return (
    <nav className="sidebar" aria-label="主导航">
      <div className="brand">
        <img src="/app-icon.png" alt="" />
        <Box sx={{ fontSize: 17, fontWeight: 750 }}>澄禾显微AI</Box>
      </div>
      <List sx={{ px: 1.5, pt: 3, pb: 0 }}>
        {NAV_ITEMS.map(([key, label, Icon]) => (
          <ListItemButton
            key={key}
            aria-label={label}
            aria-current={key === page ? "page" : undefined}
            selected={key === page}
            onClick={() => onNavigate(key)}
            sx={entryStyle}
          >
            <ListItemIcon sx={{ minWidth: 42, color: "inherit" }}>
              <Icon />
            </ListItemIcon>
            <ListItemText primary={label} />
          </ListItemButton>
        ))}
      </List>
      <Box sx={{ mt: "auto", p: 3 }}>
        <Typography variant="caption" component="div" color="textSecondary">
          实验阶段版本
        </Typography>
        <Typography variant="caption" component="div" color="textSecondary" sx={{ mt: 1 }}>
          v{APP_VERSION}
        </Typography>
      </Box>
    </nav>
  );
}
