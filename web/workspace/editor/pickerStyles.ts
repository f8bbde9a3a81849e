// The look of the taxon picker: the widget set's auto-complete field, drawn by the picker itself
// so that only the options in view are made (see TaxonPicker). The class names are the widget
// set's own, so that the field and its list look and behave as its other auto-complete fields.
import Popper from "@mui/material/Popper";
import { autocompleteClasses as classes } from "@mui/material/Autocomplete";
import { outlinedInputClasses } from "@mui/material/OutlinedInput";
import { styled } from "@mui/material/styles";

/** The field: the end buttons over the input's right end, the clear button shown on demand. */
export const PickerRoot = styled("div")({
  width: "100%",
  [`&.${classes.focused} .${classes.clearIndicator}`]: { visibility: "visible" },
  "@media (pointer: fine)": {
    [`&:hover .${classes.clearIndicator}`]: { visibility: "visible" },
  },
  [`& .${outlinedInputClasses.root}`]: {
    padding: 9,
    paddingRight: 26 + 4 + 9,
    [`&.${classes.hasClearIcon}`]: { paddingRight: 52 + 4 + 9 },
    [`& .${classes.input}`]: {
      width: 0,
      minWidth: 30,
      flexGrow: 1,
      textOverflow: "ellipsis",
      padding: "7.5px 4px 7.5px 5px",
    },
  },
  [`& .${classes.endAdornment}`]: {
    position: "absolute",
    right: 9,
    top: "50%",
    transform: "translate(0, -50%)",
  },
  [`& .${classes.clearIndicator}`]: { marginRight: -2, padding: 4, visibility: "hidden" },
  [`& .${classes.popupIndicator}`]: { padding: 2, marginRight: -2 },
  [`& .${classes.popupIndicatorOpen}`]: { transform: "rotate(180deg)" },
});

/** The list under the field, above dialogs and menus, with the options' states. */
export const PickerPopper = styled(Popper)(({ theme }) => ({
  zIndex: theme.zIndex.modal,
  [`& .${classes.paper}`]: { ...theme.typography.body1, overflow: "auto" },
  [`& .${classes.noOptions}`]: { color: theme.palette.text.secondary, padding: "14px 16px" },
  [`& .${classes.listbox}`]: {
    listStyle: "none",
    margin: 0,
    padding: "8px 0",
    maxHeight: "40vh",
    overflow: "auto",
    isolation: "isolate",
    position: "relative",
  },
  [`& .${classes.option}`]: {
    minHeight: 48,
    display: "flex",
    flexDirection: "column",
    alignItems: "flex-start",
    justifyContent: "flex-start",
    overflow: "hidden",
    cursor: "pointer",
    boxSizing: "border-box",
    outline: "0",
    WebkitTapHighlightColor: "transparent",
    padding: "6px 16px",
    [theme.breakpoints.up("sm")]: { minHeight: "auto" },
    [`&.${classes.focused}`]: {
      backgroundColor: theme.palette.action.hover,
      "@media (hover: none)": { backgroundColor: "transparent" },
    },
    [`&.${classes.focusVisible}`]: { backgroundColor: theme.palette.action.focus },
    '&[aria-selected="true"]': {
      backgroundColor: theme.alpha(
        theme.palette.primary.main,
        theme.palette.action.selectedOpacity,
      ),
      [`&.${classes.focused}`]: {
        backgroundColor: theme.alpha(
          theme.palette.primary.main,
          theme.palette.action.selectedOpacity + theme.palette.action.hoverOpacity,
        ),
      },
    },
  },
}));
